// A page in a bottom sheet, without and with glass: the drag handle, the
// compact bar with its centred title and an action, the rows under the
// tool bar's scrim and the search pill docked at the sheet's bottom.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 640

    Component {
        id: sheetContent
        CommonScaffold {
            title: "Switch proxy · 切换节点"
            searchable: true
            actions: [BarAction { glyph: "server"; tooltip: "Servers" }]
            GalleryScaffoldList {}
        }
    }

    Row {
        x: 12; y: 18
        spacing: 16
        Repeater {
            model: [false, true]
            delegate: Item {
                id: phone
                required property bool modelData
                width: 280
                height: 600
                clip: true

                LiquidGlassScope {
                    anchors.fill: parent
                    glassEnabled: phone.modelData
                    ViewScope {
                        anchors.fill: parent
                        isMobile: true
                        viewWidth: width
                        viewHeight: height
                        Navigator {
                            anchors.fill: parent
                            GalleryPageBeneath { id: beneath; title: phone.modelData ? "Glass" : "Plain" }
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: ThemeScope.colors.outlineVariant
                }
                Component.onCompleted: Sheets.showSheet(beneath, sheetContent)
            }
        }
    }
}
