// The marker on the map: a "Location" pill in the primary colour above a red
// dot with a white ring and a soft shadow.
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

Item {
    id: pin
    objectName: "mapHerePin"
    width: Math.max(label.width, 20)
    height: label.height + 4 + 20

    Rectangle {
        id: label
        anchors.horizontalCenter: parent.horizontalCenter
        width: text.implicitWidth + 16
        height: 24
        radius: 12
        color: pin.ThemeScope.colors.primary
        Text {
            id: text
            anchors.centerIn: parent
            text: VelnorTexts.tr("当前位置", "Location")
            textFormat: Text.PlainText
            font: pin.ThemeScope.fonts.font(11, true)
            color: pin.ThemeScope.colors.onPrimary
        }
    }
    // The dot's soft shadow: blurred, a little below it.
    ShapeShadow {
        objectName: "mapHerePinShadow"
        anchors.fill: dot
        radius: dot.radius
        offsetY: 1
        blur: 6
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    Rectangle {
        id: dot
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0
        width: 20
        height: 20
        radius: 10
        color: "white"
        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 7
            color: "#FF3B30"
        }
    }
}
