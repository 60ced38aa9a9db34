// The page that edits one list of texts: its entries, each with a remove
// control, and the add action that asks for one more entry. The owner's
// functions check and write every change at once; the page keeps the list
// as written. Entries are shown as plain text.
// Not bound: the animated lists create their rows from a context of their own.
import QtQuick
import Velnor.Ui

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
            validator: text => typeof root.check === "function" ? root.check(text) : ""
        });
        if (handle)
            handle.done.connect(result => {
                if (typeof result !== "string" || typeof root.addEntry !== "function")
                    return;
                if (root.addEntry(result))
                    root.entries = root.entries.concat([result.trim()]);
            });
    }
    function removeAt(index: int) {
        if (typeof root.removeEntry === "function")
            root.removeEntry(index);
        const next = root.entries.slice();
        next.splice(index, 1);
        root.entries = next;
    }

    NullStatusSwitcher {
        anchors.fill: parent
        empty: root.entries.length === 0
        emptyStatus: Component {
            NullStatus {
                title: AppLocalizations.nullTip(root.pageTitle)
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
