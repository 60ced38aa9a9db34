// One plan of the store: the radio mark, the name and its facts, the lowest
// price; then its features (supported ones checked in green, the others
// crossed out) or, selected, its description as plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorSelectCard {
    id: root
    // {name, facts, priceText, priceSuffix, features: [{text, supported}], description, selected}
    property var plan: ({})
    readonly property var features: root.plan.features ?? []

    // The plan's own spacing inside the card.
    padding: 16
    selected: root.plan.selected === true
    // Read as its name, then its facts and its lowest price.
    accessibleName: String(root.plan.name ?? "")
    accessibleDescription: VelnorTexts.joined(String(root.plan.facts ?? ""),
                                              root.plan.priceText ? String(root.plan.priceText) + " " + String(root.plan.priceSuffix ?? "") : "")

    Item {
        width: parent ? parent.width : 0
        height: Math.max(heading.implicitHeight, price.implicitHeight)
        VelnorRadio {
            anchors.verticalCenter: parent.verticalCenter
            selected: root.selected
        }
        Column {
            id: heading
            x: 34
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 34 - (price.visible ? price.width + 12 : 0)
            spacing: 2
            Text {
                width: parent.width
                text: String(root.plan.name ?? "")
                textFormat: Text.PlainText
                // A name may hold a figure ("Pro 100"): it wraps, never cut.
                wrapMode: Text.Wrap
                font: ThemeScope.fonts.font(7, true)
                color: ThemeScope.colors.onSurface
            }
            Text {
                width: parent.width
                text: String(root.plan.facts ?? "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ThemeScope.fonts.font(11)
                color: ThemeScope.colors.onSurfaceVariant
            }
        }
        VelnorPriceBox {
            id: price
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: String(root.plan.priceText ?? "") !== ""
            price: String(root.plan.priceText ?? "")
            suffix: String(root.plan.priceSuffix ?? "")
        }
    }
    Column {
        width: parent ? parent.width : 0
        visible: root.features.length > 0
        spacing: 6
        Repeater {
            model: root.features
            delegate: Row {
                id: feature
                required property var modelData
                width: parent ? parent.width : 0
                spacing: 8
                GlyphIcon {
                    id: mark
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: feature.modelData.supported ? "selectionCheck" : "close"
                    size: 18
                    color: feature.modelData.supported ? "#34C759" : ThemeScope.colors.onSurfaceVariant
                }
                // A long feature wraps inside the card.
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: feature.width - mark.width - feature.spacing
                    wrapMode: Text.Wrap
                    text: String(feature.modelData.text)
                    textFormat: Text.PlainText
                    font.family: ThemeScope.fonts.font(10).family
                    font.pixelSize: ThemeScope.fonts.font(10).pixelSize
                    font.strikeout: !feature.modelData.supported
                    color: feature.modelData.supported ? ThemeScope.colors.onSurface : ThemeScope.colors.onSurfaceVariant
                }
            }
        }
    }
    Text {
        width: parent ? parent.width : 0
        visible: text !== ""
        text: String(root.plan.description ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurfaceVariant
    }
}
