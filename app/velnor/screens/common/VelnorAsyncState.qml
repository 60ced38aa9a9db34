// What a screen shows of a value that is not there yet: the loading ring
// with room around it, or the error banner with "Retry". Nothing for data.
import QtQuick
import Velnor.Ui
import Velnor.Account

Column {
    id: root
    // "loading", "error" or anything else (data).
    property string status: "loading"
    property string error: ""
    signal retry()

    spacing: 8
    visible: root.status === "loading" || root.status === "error"

    Item {
        width: root.width
        height: 48 + 48 + 48
        visible: root.status === "loading"
        CommonCircleLoading {
            anchors.centerIn: parent
            side: 48
        }
    }
    VelnorErrorBanner {
        width: root.width
        visible: root.status === "error"
        text: root.error
    }
    VelnorTextButton {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.status === "error"
        text: VelnorTexts.tr("重试", "Retry")
        onClicked: root.retry()
    }
}
