// One small window of the popup pages: a page with a round anchor in its
// top-right corner, on a navigator; glass on or off. The anchor's menu
// opens as soon as the window runs (early enough for `holdAt` to hold the
// popup mid-morph; below 0: at rest), and `galleryStart` then unfolds the
// level of row `sublevel`.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: phone
    property bool glass: false
    property real holdAt: -1
    property int sublevel: -1
    property string title: ""
    property var items: []
    width: 280
    height: 420
    clip: true

    function galleryStart() {
        if (phone.sublevel >= 0)
            unfold.start();
    }

    PauseAnimation {
        id: opener
        duration: 1
        onFinished: box.open()
    }
    Component.onCompleted: opener.start()

    PauseAnimation {
        id: unfold
        duration: 60
        onFinished: {
            const menu = box.route ? box.route.content as CommonPopupMenu : null;
            if (menu)
                menu.activateRow(phone.sublevel);
        }
    }

    LiquidGlassScope {
        anchors.fill: parent
        glassEnabled: phone.glass
        LiquidGlassHost {
            anchors.fill: parent
            ViewScope {
                anchors.fill: parent
                isMobile: true
                viewWidth: width
                viewHeight: height
                Navigator {
                    id: nav
                    anchors.fill: parent
                    property var galleryHoldAt: phone.holdAt >= 0 ? phone.holdAt : undefined
                    Item {
                        Surface { anchors.fill: parent; level: 0 }
                        Repeater {
                            model: 7
                            delegate: Rectangle {
                                id: stripe
                                required property int index
                                x: 0; y: 64 + stripe.index * 52; width: phone.width; height: 26
                                color: stripe.index % 2 ? stripe.ThemeScope.colors.primaryContainer
                                                        : stripe.ThemeScope.colors.tertiaryContainer
                            }
                        }
                        EmojiText {
                            x: 16; y: 22
                            width: 180
                            text: phone.title
                            color: ThemeScope.colors.onSurface
                            font: ThemeScope.fonts.font(6, true)
                        }
                        CommonPopupBox {
                            id: box
                            objectName: "galleryAnchor"
                            x: phone.width - 12 - width; y: 12
                            width: 40; height: 40
                            items: phone.items
                            KitButton {
                                id: more
                                anchors.fill: parent
                                kind: KitButton.Icon
                                radius: 20
                                backgroundColor: ThemeScope.colors.secondaryContainer
                                onClicked: box.open()
                                contentItem: ButtonLabel { button: more; glyph: "info" }
                            }
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: ThemeScope.colors.outlineVariant
    }
}
