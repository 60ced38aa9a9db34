// The power-button home view: stopped with a notice, running with a node,
// and busy connecting (the spinner in place of the bolt).
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Home

Column {
    id: page
    x: 0; y: 0
    Repeater {
        model: [
            {running: false, busy: false, status: 2, statusText: "Not connected", connectLabel: "Connect", nodeName: "", nodeText: "Auto select", noticeTitle: "Maintenance tonight at 2:00 · 今晚维护", globalMode: false},
            {running: true, busy: false, status: 1, statusText: "Connected  01:02:05", connectLabel: "Disconnect", nodeName: "🇯🇵 Tokyo 01", nodeText: "Tokyo 01", noticeTitle: "", globalMode: true},
            {running: false, busy: true, status: 0, statusText: "Connecting", connectLabel: "Connecting", nodeName: "香港 HK 02", nodeText: "香港 HK 02", noticeTitle: "", globalMode: false}
        ]
        delegate: HomeViewBody {
            required property var modelData
            width: 600
            height: contentHeight
            running: modelData.running
            busy: modelData.busy
            status: modelData.status
            statusText: modelData.statusText
            connectLabel: modelData.connectLabel
            nodeName: modelData.nodeName
            nodeText: modelData.nodeText
            hasNotice: modelData.noticeTitle !== ""
            noticeTitle: modelData.noticeTitle
            globalMode: modelData.globalMode
        }
    }
}
