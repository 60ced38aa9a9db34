// One action of the page bar: an icon button with the action's glyph, or a
// loading ring while it loads (then it cannot be pressed). A selected action
// is drawn in the on-primary colour on the primary colour (on glass without
// the fill). `action` is one button of CommonScaffoldState.actionRow.
import QtQuick
import Velnor.Ui

KitButton {
    id: button
    required property var action
    property bool glass: false
    readonly property bool loading: button.action.loading === true
    readonly property bool isSelected: button.action.selected === true

    kind: KitButton.Icon
    enabled: button.action.enabled === true
    selected: button.isSelected
    Accessible.role: Accessible.Button
    Accessible.name: button.action.tooltip

    BarButtonLook {
        button: button
        selected: button.isSelected
        glass: button.glass
        primary: button.ThemeScope.colors.primary
        selectedForeground: button.ThemeScope.colors.onPrimary
    }

    ButtonTooltip {
        objectName: "barActionTooltip"
        button: button
        text: button.action.tooltip
    }

    contentItem: Item {
        implicitWidth: button.iconSize
        implicitHeight: button.iconSize
        GlyphIcon {
            anchors.centerIn: parent
            visible: !button.loading
            glyph: button.action.glyph
            size: button.iconSize
            fill: button.iconFill
            color: button.iconColor
        }
        CommonCircleLoading {
            anchors.centerIn: parent
            visible: button.loading
            side: button.iconSize
            color: button.iconColor
        }
    }
}
