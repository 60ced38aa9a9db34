// Asks for one text value in a form dialog: the field, Cancel (or Reset
// while the text differs from `resetValue`) and Submit. Submit and the
// field's Enter always validate first; the dialog closes with the text
// (untrimmed), with `resetValue`, or without a result.
//
//   FloatingDialog.show(item, inputDialog, {title: "User agent", value: ua})
import QtQuick
import Velnor.Ui

CommonDialog {
    id: root
    property string value: ""
    property string hintText: ""
    property string suffixText: ""
    property var resetValue: undefined
    // function(text) -> error text, or "" / undefined when valid
    property var validator: null
    property bool obscure: false
    property int maxLength: -1
    // The field's input formatters (length limits, single-line filters),
    // followed by the `maxLength` limit.
    property var inputFormatters: []
    // The keyboard of the field (KitTextField.keyboardType); URL-like text when empty.
    property string keyboardType: ""
    property bool interacted: false
    readonly property string text: field.text
    readonly property bool offersReset: root.resetValue !== undefined && root.text !== root.resetValue
    readonly property string errorText: root.interacted ? root.check(root.text) : ""

    formLayout: true

    function check(text) {
        if (typeof root.validator !== "function")
            return "";
        const message = root.validator(text);
        return message ? String(message) : "";
    }
    function submit() {
        root.interacted = true;
        if (root.check(root.text) !== "")
            return;
        FloatingDialog.close(root, root.text);
    }
    function cancelOrReset() {
        if (root.offersReset)
            FloatingDialog.close(root, root.resetValue);
        else
            FloatingDialog.close(root);
    }

    actions: [
        AlertAction {
            objectName: "cancelAction"
            text: root.offersReset ? UiLocalizations.reset : UiLocalizations.cancel
            onClicked: root.cancelOrReset()
        },
        AlertAction {
            objectName: "submitAction"
            text: UiLocalizations.submit
            onClicked: root.submit()
        }
    ]

    KitTextField {
        id: field
        objectName: "field"
        width: parent ? parent.width : 0
        text: root.value
        secret: root.obscure
        hintText: root.hintText
        suffixText: root.suffixText
        maxLength: root.maxLength
        inputFormatters: root.inputFormatters
        fillColor: root.inputFill
        keyboardType: root.keyboardType
        errorText: root.errorText
        // The dialog's job: the first keys typed go into the field.
        autofocus: true
        onEdited: root.interacted = true
        onSubmitted: root.submit()
    }
}
