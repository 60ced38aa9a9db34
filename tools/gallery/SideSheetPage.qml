// A side sheet in the wide layout, twice: the panel at its width rule,
// flush with the right edge, over the dimmed page; above with the raised
// docked pill (glass off), below with a glass pill (glass on).
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 18 + 2 * 400 + 16

    Component {
        id: plainContent
        GallerySheetList { dragHandle: false }
    }
    Component {
        id: glassContent
        GallerySheetList { dragHandle: false; glass: true }
    }

    Column {
        x: 12; y: 18
        spacing: 16
        Repeater {
            model: [false, true]
            delegate: Item {
                id: desk
                required property bool modelData
                width: 576
                height: 400
                clip: true
                ViewScope {
                    anchors.fill: parent
                    isMobile: false
                    viewWidth: width
                    viewHeight: height
                    Navigator {
                        anchors.fill: parent
                        GalleryPageBeneath { id: beneath; title: desk.modelData ? "Side sheet · glass on" : "Side sheet · glass off" }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: ThemeScope.colors.outlineVariant
                }
                Component.onCompleted: Sheets.showSheet(beneath, desk.modelData ? glassContent : plainContent)
            }
        }
    }
}
