// Page transitions held mid-flight: a page arriving along the shared axis
// at 25 % (just after the hand-over), and a list row opening as a container
// at 30 % (the row's content scaled in the growing rectangle, the page
// fading in over it) and at 70 % (the page over it).
// The gallery starts each phone (`galleryStart`) once the window shows and
// then holds its navigator's top route at `galleryHoldAt`.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: page
    implicitHeight: 470

    component PhoneList: Item {
        id: list
        Column {
            anchors.fill: parent
            Text {
                x: 12; height: 40
                verticalAlignment: Text.AlignVCenter
                text: "Servers 服务器"
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(11, true)
                color: ThemeScope.colors.onSurface
            }
            Repeater {
                model: ["Tokyo 01 🇯🇵", "香港 02 🇭🇰", "Frankfurt 03 🇩🇪", "Singapore 04 🇸🇬", "New York 05 🇺🇸", "首尔 06 🇰🇷"]
                delegate: OpenContainer {
                    id: row
                    required property string modelData
                    required property int index
                    width: list.width
                    height: 52
                    Rectangle {
                        color: row.index === 1 ? ThemeScope.colors.secondaryContainer : ThemeScope.colors.surfaceContainer
                        Text {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData
                            textFormat: Text.PlainText
                            font: ThemeScope.fonts.font(9)
                            color: ThemeScope.colors.onSurface
                        }
                        Text {
                            anchors.right: parent.right; anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: (40 + row.index * 17) + " ms"
                            textFormat: Text.PlainText
                            font: ThemeScope.fonts.font(8)
                            color: ThemeScope.colors.onSurfaceVariant
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width; height: 1
                            color: ThemeScope.colors.outlineVariant
                        }
                    }
                    openComponent: Component { DetailPage { title: row.modelData } }
                    Component.onCompleted: if (row.index === 1) list.opener = row
                }
            }
        }
        property OpenContainer opener
    }

    component DetailPage: Rectangle {
        id: detailPage
        property string title
        color: ThemeScope.colors.surface
        Column {
            x: 16; y: 16
            spacing: 10
            Text {
                text: detailPage.title
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(13, true)
                color: ThemeScope.colors.onSurface
            }
            Repeater {
                model: ["Latency 57 ms", "Protocol: VLESS", "已连接 3 小时"]
                delegate: Text {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    font: ThemeScope.fonts.font(9)
                    color: ThemeScope.colors.onSurfaceVariant
                }
            }
        }
    }

    component Phone: Column {
        id: phone
        property string label
        property real holdAt
        property bool container
        spacing: 8
        GalleryHeading { text: phone.label }
        // Called by the gallery once the window shows.
        function galleryStart() {
            if (phone.container)
                list.opener.open();
            else
                BaseNavigator.push(list, detail, {});
        }
        ViewScope {
            width: 180; height: 390
            isMobile: true
            Navigator {
                id: nav
                property real galleryHoldAt: phone.holdAt
                anchors.fill: parent
                clip: true
                PhoneList { id: list }
                Component { id: detail; DetailPage { title: "Tokyo 01 🇯🇵" } }
            }
        }
    }

    Row {
        x: 24; y: 18
        spacing: 16
        Phone { label: "Shared axis 25 %"; holdAt: 0.25 }
        Phone { label: "Container 30 %"; holdAt: 0.3; container: true }
        Phone { label: "Container 70 %"; holdAt: 0.7; container: true }
    }
}
