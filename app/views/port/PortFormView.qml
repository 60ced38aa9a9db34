// The port form: the five ports, each row marked while its text has a
// problem, the first problem as a banner on top, Save in the bar (it closes
// the form only when nothing is wrong) and Reset after a confirmation.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

FormPage {
    id: root
    readonly property PortFormModel model: PortFormModel {}

    title: root.model.title
    bannerText: root.model.banner
    onSubmit: root.save()

    function save() {
        if (root.model.save())
            Sheets.close(root);
    }
    function askReset() {
        const handle = FloatingDialog.show(root, resetDialog, {});
        if (handle)
            handle.done.connect(confirmed => {
                if (confirmed === true) {
                    root.model.reset();
                    Sheets.close(root);
                }
            });
    }

    Component {
        id: resetDialog
        CommonDialog {
            id: ask
            title: AppLocalizations.tip
            destructive: true
            Text {
                width: parent ? parent.width : 0
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: AppLocalizations.resetTip
                font: ask.ThemeScope.fonts.font(8)
                color: ask.ThemeScope.colors.onSurfaceVariant
            }
            actions: [
                AlertAction {
                    objectName: "cancelAction"
                    text: AppLocalizations.cancel
                    onClicked: FloatingDialog.close(ask, false)
                },
                AlertAction {
                    objectName: "confirmAction"
                    text: AppLocalizations.reset
                    destructive: true
                    onClicked: FloatingDialog.close(ask, true)
                }
            ]
        }
    }

    ListSection {
        width: parent ? parent.width : 0
        Repeater {
            id: portRows
            model: root.model.labels
            delegate: FormRow {
                id: field
                required property int index
                required property string modelData
                objectName: "portRow" + field.index
                title: field.modelData
                hasError: root.model.errors[field.index] !== ""
                child: FormRowTextField {
                    id: portInput
                    objectName: "portField" + field.index
                    hintText: AppLocalizations.required
                    maxLength: 5
                    keyboardType: "number"
                    // The keyboard's action key moves on to the next port; the last one is done.
                    textInputAction: field.index === root.model.labels.length - 1 ? "done" : "next"
                    text: root.model.texts[field.index]
                    input.validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                    onEdited: root.model.setText(field.index, portInput.text)
                    // The keyboard's action moves on to the next port, then saves
                    // (which keeps the form open while a port has a problem).
                    onSubmitted: {
                        const next = portRows.itemAt(field.index + 1) as FormRow;
                        if (next && next.child)
                            (next.child as FormRowTextField).input.forceActiveFocus();
                        root.save();
                    }
                }
            }
        }
    }

    ListSection {
        width: parent ? parent.width : 0
        FormRow {
            objectName: "resetRow"
            title: AppLocalizations.reset
            tappable: true
            onTapped: root.askReset()
        }
    }
}
