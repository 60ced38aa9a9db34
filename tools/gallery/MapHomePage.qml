// The map home on fixed data: stopped with a notice, and running in Japan
// with the address pill, the traffic card and the running time.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Home

Column {
    id: page
    x: 0; y: 0
    spacing: 0
    MapHomeBody {
        width: 600
        height: 440
        hasNotice: true
        noticeTitle: "Maintenance tonight at 2:00 · 今晚维护"
        barText: "Not connected"
    }
    MapHomeBody {
        width: 600
        height: 440
        running: true
        highlightCode: "JP"
        ipText: "203.0.113.7"
        hasNode: true
        barShowsNode: true
        nodeName: "🇯🇵 東京 Tokyo 01"
        runTimeText: "01:02:05"
        downloadText: "1.2 MB"
        uploadText: "86 KB"
        latencyText: "42"
    }
}
