// The page that edits one list of texts: its entries, each with a remove
// control, and the add action that asks for one more entry. The owner's
// functions check and write every change at once; the page keeps the list
// as written. Entries are shown as plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    property string pageTitle: ""
    property var entries: []
    property int maxLength: -1
    // function(text) -> "" or the message; function(text) -> bool; function(index)
    property var check: null
    property var addEntry: null
    property var removeEntry: null
    // Each entry keyed by its text (a list holds no text twice).
    readonly property var rows: root.entries.map(text => ({key: text, text: text}))

    title: root.pageTitle
    actions: [root.addAction]
    property BarAction addAction: BarAction {
        objectName: "addEntryAction"
        glyph: "plusCircle"
        tooltip: AppLocalizations.add
        onTriggered: root.openAdd()
    }

    Component { id: entryDialog; InputDialog {} }

    function openAdd() {
        const handle = FloatingDialog.show(root, entryDialog, {
            title: AppLocalizations.add,
            value: "",
            maxLength: root.maxLength,
            validator: text => root.checkText(text)
        });
        if (handle)
            handle.done.connect(result => {
                const add = root.addEntry;
                if (typeof result !== "string" || typeof add !== "function")
                    return;
                if (add(result))
                    root.entries = root.entries.concat([result.trim()]);
            });
    }
    function checkText(text: string): string {
        const check = root.check;
        return typeof check === "function" ? String(check(text)) : "";
    }
    function emptyTitle(): string {
        const tip = AppLocalizations.nullTip;
        return tip(root.pageTitle);
    }
    function removeAt(index: int) {
        const remove = root.removeEntry;
        if (typeof remove === "function")
            remove(index);
        const next = root.entries.slice();
        next.splice(index, 1);
        root.entries = next;
    }

    NullStatusSwitcher {
        anchors.fill: parent
        empty: root.entries.length === 0
        emptyStatus: Component {
            NullStatus {
                title: root.emptyTitle()
                actionText: AppLocalizations.add
                actionGlyph: "plusCircle"
                onActionClicked: root.openAdd()
            }
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            topMargin: scroller.PageInsets.contentTopPadding
            bottomMargin: scroller.PageInsets.bottomInset + 16
            contentHeight: section.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            AnimatedSection {
                id: section
                x: 16
                width: scroller.width - 32
                model: root.rows
                delegate: Component {
                    ListItem {
                        id: entry
                        required property var modelData
                        objectName: "listEntry"
                        width: section.width
                        title: entry.modelData.text
                        leadingItem: DetailButton {
                            objectName: "removeEntryButton"
                            glyph: "minusCircle"
                            tooltip: AppLocalizations.remove
                            onClicked: root.removeAt(root.entries.indexOf(entry.modelData.text))
                        }
                    }
                }
            }
        }
    }
}
