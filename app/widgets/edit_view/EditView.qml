// The list and map editors' page: the entries as selectable card rows (a
// tap edits, or toggles in selection mode; the check box toggles), "No
// data" when there are none, and in the bar Reset (while something
// changed) and Add, or, in selection mode, Delete and Select all. A row
// held still under the pointer is picked up and dragged to its new place.
// Back first leaves selection mode; every
// close (a back, a drag back) gives the page's collection to its opener.
// Entries are plain text.
//
//   ListItem { form: ListItem.Open; page: Component { EditView { model: row.listEditor() } }
//       onChanged: result => row.submitList(result) }
import QtQuick
import Velnor.Ui
import Velnor.Forms

CommonScaffold {
    id: root
    required property EditViewModel model

    title: root.model.title
    actions: root.model.selectionMode ? [deleteAction, selectAllAction]
                                      : (root.model.showsReset ? [resetAction, addAction] : [addAction])

    // The page reaches its route once it is in the window.
    Window.onWindowChanged: root.model.bindResult(root)

    BarAction {
        id: deleteAction
        glyph: "bin"
        tooltip: AppLocalizations.delete
        onTriggered: root.model.deleteSelected()
    }
    BarAction {
        id: selectAllAction
        glyph: "selectAll"
        tooltip: AppLocalizations.selectAll
        onTriggered: root.model.selectAll()
    }
    BarAction {
        id: resetAction
        glyph: "resetArrow"
        tooltip: AppLocalizations.reset
        onTriggered: root.model.reset()
    }
    BarAction {
        id: addAction
        glyph: "entryAdd"
        tooltip: AppLocalizations.add
        onTriggered: root.model.add()
    }

    Component.onCompleted: {
        root.model.keepWith(root);
        root.model.bindResult(root);
        root.model.editorRequested.connect(root.openEditor);
        root.model.confirmRequested.connect(root.askConfirm);
    }

    function openEditor(editor: QtObject) {
        const dialog = editor as EntryDialogModel;
        const handle = dialog ? FloatingDialog.show(root, entryDialog, {model: dialog})
                              : Sheets.showFormSheet(root, mapForm, {model: editor});
        if (handle) {
            // The dialog shows the editor until it has left.
            root.model.keepEditorWith(editor, handle.route);
            handle.done.connect(() => root.model.finishEditor(true));
        } else
            root.model.finishEditor(false);
    }
    // The question goes through the app's message dialog.
    function askConfirm(text: string, confirmText: string) {
        root.model.askConfirm(text, confirmText);
    }

    Component {
        id: entryDialog
        EntryDialog {}
    }
    Component {
        id: mapForm
        MapEntryForm {}
    }
    EditViewBody {
        model: root.model
    }

    CommonPopScope {
        handler: function() { return root.model.back(); }
    }
}
