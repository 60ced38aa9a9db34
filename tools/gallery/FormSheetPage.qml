// A form sheet in the wide layout, twice: a card centred over the dimmed
// page, as high as its form; above with glass off, below with glass on (the
// card itself is no glass: both look alike but for the page beneath).
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 18 + 2 * 440 + 16

    Component {
        id: formContent
        GalleryFormContent {}
    }

    Column {
        x: 12; y: 18
        spacing: 16
        Repeater {
            model: [false, true]
            delegate: LiquidGlassScope {
                id: desk
                required property bool modelData
                width: 576
                height: 440
                clip: true
                glassEnabled: modelData
                LiquidGlassHost {
                    anchors.fill: parent
                    ViewScope {
                        anchors.fill: parent
                        isMobile: false
                        viewWidth: width
                        viewHeight: height
                        Navigator {
                            anchors.fill: parent
                            GalleryPageBeneath { id: beneath; title: desk.modelData ? "Form sheet · glass on" : "Form sheet · glass off" }
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: ThemeScope.colors.outlineVariant
                }
                Component.onCompleted: Sheets.showFormSheet(beneath, formContent)
            }
        }
    }
}
