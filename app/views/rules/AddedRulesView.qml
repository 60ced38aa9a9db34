// The added rules page: the global rules in stored order with the bar's
// search, a selection of its own (Delete and Select all replace Add and
// Quick actions while anything is selected; Back then clears it first),
// rows in sort mode dragged by their handles (only without a query), the
// rule form for a new or a tapped rule and the presets sheet. The model owns
// every rule; rule texts are shown as plain text. A list may hold tens of
// thousands of rules: both lists make rows only while they are in view.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property AddedRulesModel model: AddedRulesModel {}
    readonly property int ruleCount: root.model.ruleCount
    // Both lists give every row one height: the title and subtitle lines and 14.
    readonly property real rowHeight: Math.max(56, root.ThemeScope.fonts.lineHeight(7) + root.ThemeScope.fonts.lineHeight(9) + 14)

    title: root.model.title
    searchable: true
    sortable: root.model.canReorder && !root.model.selecting && root.ruleCount > 1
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
    function showInfo(id: string) {
        FloatingDialog.show(switcher, confirmDialog, {
            title: AppLocalizations.tip,
            message: root.model.infoMessage(id),
            cancelable: false
        });
    }
    function tapRow(id: string) {
        if (root.model.selecting)
            root.model.toggle(id);
        else
            root.openForm(id);
    }
    function positionOf(index: int): int {
        const count = root.ruleCount;
        if (count === 1)
            return ItemPosition.StartAndEnd;
        if (index === 0)
            return ItemPosition.Start;
        return index === count - 1 ? ItemPosition.End : ItemPosition.Middle;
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

        Item {
            anchors.fill: parent

            ListView {
                id: list
                objectName: "rulesList"
                anchors.fill: parent
                visible: !root.sorting
                topMargin: root.PageInsets.contentTopPadding
                bottomMargin: root.PageInsets.bottomInset + 16
                boundsBehavior: Flickable.StopAtBounds
                // A change that keeps the count (a selection, an edit)
                // updates the rows in place and keeps the scroll position.
                model: root.sorting ? null : root.model.ruleRows
                delegate: ItemPositionProvider {
                    id: slot
                    required property int index
                    required property var rule
                    x: 16
                    width: list.width - 32
                    height: root.rowHeight
                    position: root.positionOf(slot.index)
                    RuleRow {
                        objectName: "ruleRow" + slot.index
                        width: slot.width
                        height: slot.height
                        rule: slot.rule
                        selectionMode: root.model.selecting
                        onSelectToggled: root.model.toggle(slot.rule.id)
                        onRowPressed: root.openForm(slot.rule.id)
                        onInfoClicked: root.showInfo(slot.rule.id)
                    }
                }
            }

            // Sort mode: each row with its drag handle. Only the rows in view
            // and six above and below it are made; while a row is dragged
            // the window only grows, so the row and those it passes stay.
            Flickable {
                id: sortScroller
                objectName: "rulesSortScroller"
                anchors.fill: parent
                visible: root.sorting
                topMargin: root.PageInsets.contentTopPadding
                bottomMargin: root.PageInsets.bottomInset + 16
                contentHeight: root.ruleCount * root.rowHeight
                boundsBehavior: Flickable.StopAtBounds

                RowWindow {
                    id: rowWindow
                    source: root.sorting ? root.model.ruleRows : null
                    from: Math.floor(sortScroller.contentY / root.rowHeight) - 6
                    span: Math.ceil(sortScroller.height / root.rowHeight) + 13
                    frozen: sorted.dragging
                }
                ReorderableList {
                    id: sorted
                    objectName: "rulesSorted"
                    x: 16
                    y: rowWindow.first * root.rowHeight
                    width: sortScroller.width - 32
                    height: implicitHeight
                    firstIndex: rowWindow.first
                    totalCount: root.ruleCount
                    onReordered: (from, to) => root.model.reorder(from, to)
                    Repeater {
                        model: rowWindow.rows
                        delegate: SortableItem {
                            id: sortable
                            required property int index
                            required property var rule
                            rowIndex: sorted.firstIndex + sortable.index
                            width: sorted.width
                            RuleRow {
                                width: sortable.width
                                height: root.rowHeight
                                rule: sortable.rule
                            }
                        }
                    }
                }
            }
        }
    }
}
