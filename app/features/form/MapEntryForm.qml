// The form of one key-value entry of a map, added or edited, or, when
// adding, many typed at once in batch mode. Errors show only after a
// failed confirm; the banner names the first problem and its row is
// marked. Confirm closes the sheet when the entries are good.
import QtQuick
import Velnor.Ui
import Velnor.Forms

FormPage {
    id: root
    required property MapEntryFormModel model

    title: root.model.title
    submitText: AppLocalizations.confirm
    bannerText: root.model.errorText
    actions: root.model.hasBatchToggle ? [toggle] : []
    onSubmit: {
        if (root.model.submit())
            Sheets.close(root);
    }

    BarAction {
        id: toggle
        glyph: root.model.batchMode ? "singleAdd" : "batchAdd"
        tooltip: root.model.toggleTooltip
        onTriggered: root.model.toggleBatch()
    }

    BatchSection {
        objectName: "mapBatch"
        width: parent ? parent.width : 0
        visible: root.model.batchMode
        text: root.model.batchText
        hintText: root.model.batchHint
        preview: root.model.preview
        onEdited: t => root.model.setBatchText(t)
    }

    ListSection {
        width: parent ? parent.width : 0
        visible: !root.model.batchMode
        FormRow {
            objectName: "keyRow"
            title: AppLocalizations.key
            hasError: root.model.keyHasError
            child: FormRowTextField {
                id: keyField
                objectName: "keyField"
                hintText: AppLocalizations.required
                maxLength: root.model.keyMaxLength
                autofocus: true
                autocorrect: false
                textInputAction: "next"
                text: root.model.key
                onEdited: root.model.setKey(keyField.text)
                onSubmitted: valueField.input.forceActiveFocus()
            }
        }
        FormRow {
            objectName: "valueRow"
            title: AppLocalizations.value
            hasError: root.model.valueHasError
            child: FormRowTextField {
                id: valueField
                objectName: "valueField"
                hintText: AppLocalizations.required
                maxLength: root.model.valueMaxLength
                autocorrect: false
                textInputAction: "done"
                text: root.model.value
                onEdited: root.model.setValue(valueField.text)
                onSubmitted: root.submit()
            }
        }
    }
}
