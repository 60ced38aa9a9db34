// The message of an empty list, centred and muted.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property string text: ""
    implicitHeight: label.implicitHeight + 96

    Text {
        id: label
        y: 48
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurfaceVariant
    }
}
