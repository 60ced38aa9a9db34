// A small pill of the map home's top row: the ON/OFF state or the outbound
// address.
import QtQuick
import Velnor.Ui
import Velnor.Home

Rectangle {
    id: pill
    property string text
    property bool bold: false
    property color fill
    property color textColor
    width: label.implicitWidth + 20
    height: 26
    radius: height / 2
    color: pill.fill

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        textFormat: Text.PlainText
        font: pill.ThemeScope.fonts.font(10, pill.bold)
        color: pill.textColor
    }
}
