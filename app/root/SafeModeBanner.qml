// The environment marker over the app: its content, and in safe mode a
// ribbon across the top end corner reading the banner text. Without a text
// the content shows alone.
import QtQuick
import Velnor.Root

Item {
    id: root
    property string text: ""
    default property alias content: contentSlot.data

    Item {
        id: contentSlot
        anchors.fill: parent
    }

    Item {
        id: corner
        objectName: "safeModeBanner"
        visible: root.text.length > 0
        anchors.top: parent.top
        anchors.right: parent.right
        width: SafeModeBannerStyle.centreInset * 2
        height: width
        z: 1000

        Rectangle {
            id: shadow
            width: SafeModeBannerStyle.ribbonLength
            height: SafeModeBannerStyle.ribbonHeight + 2
            anchors.centerIn: ribbon
            anchors.verticalCenterOffset: 1
            rotation: 45
            color: SafeModeBannerStyle.shadowColor
            opacity: 0.35
        }
        Rectangle {
            id: ribbon
            objectName: "safeModeRibbon"
            width: SafeModeBannerStyle.ribbonLength
            height: SafeModeBannerStyle.ribbonHeight
            x: corner.width / 2 - width / 2
            y: corner.height / 2 - height / 2
            rotation: 45
            antialiasing: true
            color: SafeModeBannerStyle.ribbonColor

            Text {
                objectName: "safeModeText"
                anchors.centerIn: parent
                text: root.text
                textFormat: Text.PlainText
                font: SafeModeBannerStyle.font
                lineHeight: 1.0
                color: SafeModeBannerStyle.textColor
            }
        }
    }
}
