// The list editor's entry dialog: one value, or, when adding, a batch typed
// one per line or separated by commas with a live preview and at most
// three issue lines. Confirm stays disabled while a batch has issues or
// adds nothing; in single mode an error keeps the dialog open. Closes with
// true after a good confirm (the entries are in `model.result`). Entries
// and messages are plain text.
//
//   FloatingDialog.show(page, entryDialog, {model: editor}).done.connect(() => list.finishEditor(true))
import QtQuick
import Velnor.Ui
import Velnor.Forms

CommonDialog {
    id: root
    required property EntryDialogModel model
    property bool interacted: false

    formLayout: true
    title: root.model.title
    trailing: root.model.hasBatchToggle ? root.toggleButton : null

    function confirm() {
        root.interacted = true;
        if (root.model.submit())
            FloatingDialog.close(root, true);
    }

    // A small icon button: one in the kit's small-icon-button theme, which
    // sizes it and its glyph (growing with the text).
    property Item toggleButton: CommonMinIconButtonTheme {
        implicitWidth: toggle.implicitWidth
        implicitHeight: toggle.implicitHeight
        width: implicitWidth
        height: implicitHeight
        visible: root.model.hasBatchToggle

        KitButton {
            id: toggle
            objectName: "batchToggle"
            kind: KitButton.Icon
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: root.model.toggleTooltip
            onClicked: root.model.toggleBatch()
            contentItem: FormGlyphIcon {
                glyph: root.model.batchMode ? "singleAdd" : "batchAdd"
                size: toggle.iconSize
                color: toggle.iconColor
            }

            // Names the mode a press switches to.
            ButtonTooltip {
                objectName: "batchToggleTooltip"
                button: toggle
                text: root.model.toggleTooltip
            }
        }
    }

    KitTextField {
        id: single
        objectName: "valueField"
        width: parent ? parent.width : 0
        visible: !root.model.batchMode
        text: root.model.valueText
        hintText: root.model.label
        maxLength: root.model.maxLength
        // An entry is any text: the ordinary keyboard.
        keyboardType: "text"
        // The dialog's job: the first keys typed go into the field.
        autofocus: true
        fillColor: root.inputFill
        errorText: root.interacted ? root.model.fieldError : ""
        onEdited: {
            root.interacted = true;
            root.model.setValueText(single.text);
        }
        onSubmitted: root.confirm()
    }

    Column {
        id: batch
        width: parent ? parent.width : 0
        visible: root.model.batchMode
        spacing: 4

        FilledInputTheme {
            width: batch.width
            height: batchField.implicitHeight
            fillColor: root.inputFill
            focused: batchField.edit.activeFocus
            error: root.model.batchError !== ""
            BatchTextField {
                id: batchField
                objectName: "batchField"
                width: parent.width
                text: root.model.batchText
                hintText: root.model.batchLabel
                onEdited: t => root.model.setBatchText(t)
            }
        }
        Text {
            objectName: "batchHelper"
            x: 10
            width: batch.width - 20
            text: root.model.batchHelper
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: root.ThemeScope.fonts.font(10)
            color: root.ThemeScope.colors.onSurfaceVariant
        }
        Text {
            objectName: "batchIssues"
            x: 10
            width: batch.width - 20
            visible: root.model.batchError !== ""
            text: root.model.batchError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font: root.ThemeScope.fonts.font(10)
            color: root.ThemeScope.colors.error
        }
    }

    actions: [
        AlertAction {
            objectName: "confirmAction"
            text: AppLocalizations.confirm
            enabled: root.model.canSubmit
            onClicked: root.confirm()
        }
    ]
}
