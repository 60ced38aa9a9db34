// Empty states: the six illustrations at rest, and the no-results state.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Column {
    x: 24; y: 18
    spacing: 8
    GalleryHeading { text: "Illustrations: data, dns, error, rules, search, wifi" }
    Grid {
        columns: 3
        spacing: 8
        Repeater {
            model: ["Data", "Dns", "Error", "Rules", "Search", "Wifi"]
            delegate: Column {
                id: cell
                required property int index
                required property string modelData
                width: 176
                EmptyIllustration {
                    x: 8
                    side: 160; width: 160; height: 160
                    illustration: cell.index
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.modelData
                    textFormat: Text.PlainText
                    font: ThemeScope.fonts.font(11)
                    color: ThemeScope.colors.onSurfaceVariant
                }
            }
        }
    }
    GalleryHeading { text: "No results; an empty list with an explanation and an action" }
    Row {
        spacing: 8
        Surface {
            level: 1; radius: 16; width: 272; height: 360
            SurfaceScope { anchors.fill: parent; level: 1
            NullStatus {
                anchors.fill: parent
                title: AppLocalizations.noSearchResults
                illustration: EmptyIllustration.Search
            } }
        }
        Surface {
            level: 1; radius: 16; width: 272; height: 360
            SurfaceScope { anchors.fill: parent; level: 1
            NullStatus {
                anchors.fill: parent
                title: "没有规则"
                explanation: "Rules you add show up here"
                actionText: "Add rule"
                actionGlyph: "success"
                illustration: EmptyIllustration.Rules
            } }
        }
    }
}
