// Page scaffolds with their search open, without and with glass: the back
// arrow, the search field with a query as the title, the clear action, and
// the bar on the card colour.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 480

    Row {
        x: 12; y: 18
        spacing: 16
        Repeater {
            model: [false, true]
            delegate: Item {
                id: desk
                required property bool modelData
                width: 280
                height: 440
                clip: true
                LiquidGlassScope {
                    anchors.fill: parent
                    glassEnabled: desk.modelData
                    ViewScope {
                        anchors.fill: parent
                        isMobile: true
                        viewWidth: width
                        viewHeight: height
                        CommonScaffold {
                            id: page
                            anchors.fill: parent
                            title: "Proxies"
                            searchable: true
                            actions: [BarAction { glyph: "copy"; tooltip: "Copy" }]
                            searchActions: [BarAction { glyph: "heart"; tooltip: "Favourites" }]
                            GalleryScaffoldList {}
                            function galleryStart() {
                                page.toSearch();
                                page.searchEdited("Tokyo 东京");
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
        }
    }
}
