// The added rules page: the global rules in stored order with the bar's
// search, a selection of its own (Delete and Select all replace Add and
// Quick actions while anything is selected; Back then clears it first),
// rows picked up by a press held still on them and dropped at their new
// place (only without a query), the rule form for a new or a tapped rule
// and the presets sheet. The model owns every rule; rule texts are shown as
// plain text. A list may hold tens of thousands of rules: the list makes
// rows only while they are in view.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property AddedRulesModel model: AddedRulesModel {}
    readonly property int ruleCount: root.model.ruleCount
    // Both lists give every row one height: the title and subtitle lines and 14.
    readonly property real rowHeight: root.ThemeScope.fonts.lineHeight(7) + root.ThemeScope.fonts.lineHeight(9) + 14

    title: root.model.title
    searchable: true
    onSearch: text => root.model.search(text)
    primaryAction: root.model.selecting ? null : root.addAction
    actions: root.model.selecting ? [root.deleteAction, root.selectAllAction] : [root.quickAction]

    property BarAction addAction: BarAction {
        glyph: "listAdd"
        tooltip: AppLocalizations.add
        onTriggered: root.openForm("")
    }
    property BarAction quickAction: BarAction {
        glyph: "quickActions"
        tooltip: AppLocalizations.quickActions
        onTriggered: root.openPresets()
    }
    property BarAction deleteAction: BarAction {
        glyph: "listDelete"
        tooltip: AppLocalizations.delete
        onTriggered: root.askDelete()
    }
    property BarAction selectAllAction: BarAction {
        glyph: "listSelectAll"
        tooltip: AppLocalizations.selectAll
        onTriggered: root.model.selectAll()
    }

    function openForm(id: string) {
        const form = root.model.makeForm(id);
        Sheets.showFormSheet(root, ruleForm, {model: form, page: root.model});
    }
    function openPresets() {
        Sheets.showSheet(root, presetSheet, {model: root.model.makePresetSheet()});
    }
    function askDelete() {
        const handle = FloatingDialog.show(switcher, confirmDialog, {
            title: AppLocalizations.tip,
            message: root.model.deleteQuestion(),
            confirmText: AppLocalizations.delete,
            destructive: true
        });
        if (handle)
            handle.done.connect(confirmed => {
                if (confirmed === true)
                    root.model.deleteSelected();
            });
    }
    // The message dialog with its usual title and buttons (Cancel, Confirm).
    function showInfo(id: string) {
        FloatingDialog.show(switcher, confirmDialog, {
            title: AppLocalizations.tip,
            message: root.model.infoMessage(id)
        });
    }

    Component { id: ruleForm; RuleFormView {} }
    Component { id: presetSheet; RulePresetSheetView {} }
    Component { id: confirmDialog; RulesConfirmDialog {} }

    // Back while selecting clears the selection and keeps the page.
    CommonPopScope {
        handler: root.model.selecting ? (() => root.model.back()) : null
    }

    NullStatusSwitcher {
        id: switcher
        loading: root.model.loading
        empty: root.ruleCount === 0
        searching: root.model.searching
        emptyStatus: Component {
            NullStatus {
                objectName: "rulesEmpty"
                title: root.model.emptyText
                illustration: EmptyIllustration.Rules
            }
        }

        // One list for both: without a query a row held still under the
        // pointer is picked up and dragged to its new place; with one the
        // rows stay put. Only the rows in view and six above and below it
        // are made; while a row is dragged the window only grows, so the row
        // and those it passes stay.
        Flickable {
            id: scroller
            objectName: "rulesScroller"
            anchors.fill: parent
            topMargin: root.PageInsets.contentTopPadding
            bottomMargin: root.PageInsets.bottomInset + 16
            contentHeight: root.ruleCount * root.rowHeight
            boundsBehavior: Flickable.StopAtBounds
            // Fewer rules (a query, a delete) leave no empty room below the last.
            onContentHeightChanged: scroller.returnToBounds()

            RowWindow {
                id: rowWindow
                source: root.model.ruleRows
                from: Math.floor(scroller.contentY / root.rowHeight) - 6
                span: Math.ceil(scroller.height / root.rowHeight) + 13
                frozen: list.dragging
            }
            ReorderableList {
                id: list
                objectName: "rulesList"
                x: 16
                y: rowWindow.first * root.rowHeight
                width: scroller.width - 32
                height: implicitHeight
                firstIndex: rowWindow.first
                totalCount: root.ruleCount
                holdToDrag: root.model.canReorder
                onReordered: (from, to) => root.model.reorder(from, to)
                Repeater {
                    model: rowWindow.rows
                    delegate: SortableItem {
                        id: slot
                        required property int index
                        required property var rule
                        rowIndex: list.firstIndex + slot.index
                        width: list.width
                        // The slot takes its row's implicit height: the row
                        // is the page's row height high, not a plain row's
                        // least height, so that the rows meet as one card
                        // and the list's length is the rows' own.
                        RuleRow {
                            objectName: "ruleRow" + slot.rowIndex
                            width: slot.width
                            implicitHeight: root.rowHeight
                            height: root.rowHeight
                            rule: slot.rule
                            selectionMode: root.model.selecting
                            onSelectToggled: root.model.toggle(slot.rule.id)
                            onRowPressed: root.openForm(slot.rule.id)
                            onInfoClicked: root.showInfo(slot.rule.id)
                        }
                    }
                }
            }
        }
    }
}
