// The caption above a section: the title (plain text, at most two lines)
// and an optional strip of actions at its end. The row is as tall as a
// section-size button, so its padding loses half the difference between
// that and one caption line (top not below 0, bottom not below 6). Two or
// more actions: the first two share one button group, the rest stand alone.
//
//   ListHeader { title: "Profiles"; actions: [{glyph: "sortMode", tooltip: "Sort", action: () => page.toggleSort()}] }
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: root
    property string title: ""
    // [{glyph, tooltip, action, loading, selected}]
    property var actions: []
    // Unset: the default header padding; else {left, top, right, bottom}.
    property var padding: undefined
    // At the text scale and the caption's line height where the header
    // stands (the caption's one line as the app's Measure gives it), again
    // when either changes.
    readonly property var metrics: ListMetrics.headerPadding(root.padding, root.ThemeScope.textScale,
                                                             root.ThemeScope.fonts.lineHeight(10))

    // An action as the bar's buttons take it: named by its tooltip, a
    // loading ring while it loads, pressable only with a callback and
    // while not loading.
    function barAction(a) {
        return {
            glyph: a.glyph,
            tooltip: a.tooltip || "",
            loading: a.loading === true,
            selected: a.selected === true,
            enabled: typeof a.action === "function" && a.loading !== true
        };
    }

    implicitWidth: root.metrics.left + caption.implicitWidth + root.metrics.right
    implicitHeight: root.metrics.top + Math.max(root.metrics.rowHeight, caption.implicitHeight) + root.metrics.bottom

    EmojiText {
        id: caption
        objectName: "headerTitle"
        x: root.metrics.left
        y: root.metrics.top + (Math.max(root.metrics.rowHeight, implicitHeight) - implicitHeight) / 2
        width: Math.max(0, root.width - root.metrics.left - root.metrics.right - (strip.width > 0 ? strip.width + 12 : 0))
        text: root.title
        maxLines: 2
        font: root.ThemeScope.fonts.font(10)
        color: root.ThemeScope.colors.onSurfaceVariant
    }

    TonalButtonTheme {
        id: strip
        size: TonalButtonTheme.Section
        x: root.width - root.metrics.right - width
        y: root.metrics.top
        width: actionRow.implicitWidth
        height: root.metrics.rowHeight
        visible: root.actions.length > 0

        Row {
            id: actionRow
            spacing: 4
            TonalButtonGroup {
                visible: root.actions.length >= 2
                Repeater {
                    model: root.actions.length >= 2 ? root.actions.slice(0, 2) : []
                    delegate: AppBarActionButton {
                        id: grouped
                        required property var modelData
                        action: root.barAction(grouped.modelData)
                        onClicked: grouped.modelData.action()
                    }
                }
            }
            Repeater {
                model: root.actions.length >= 2 ? root.actions.slice(2) : root.actions
                delegate: ElasticPress {
                    id: alone
                    required property var modelData
                    readonly property var barAction: root.barAction(alone.modelData)
                    pressEnabled: alone.barAction.enabled
                    implicitWidth: single.implicitWidth
                    implicitHeight: single.implicitHeight
                    AppBarActionButton {
                        id: single
                        anchors.fill: parent
                        action: alone.barAction
                        onClicked: alone.modelData.action()
                    }
                }
            }
        }
    }
}
