// The brand title of a page bar: the logo at 28 followed by "Velnor" and
// "VPN" on one line, the second word in the primary colour.
import QtQuick
import Velnor.Ui
import Velnor.Account

Row {
    id: root
    objectName: "brandTitle"
    spacing: 8
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    VelnorLogo {
        size: 28
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Velnor"
        textFormat: Text.PlainText
        font: ThemeScope.fonts.font(5, true)
        color: ThemeScope.colors.onSurface
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "VPN"
        textFormat: Text.PlainText
        font: ThemeScope.fonts.font(5, true)
        color: ThemeScope.colors.primary
    }
}
