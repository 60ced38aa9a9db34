// The port form: the five ports, each row marked while its text has a
// problem, the first problem as a banner on top, Save in the bar (it closes
// the form only when nothing is wrong) and Reset after a confirmation.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property PortFormModel model: PortFormModel {}

    title: root.model.title
    confirmation: BarAction {
        glyph: "success"
        tooltip: AppLocalizations.save
        onTriggered: root.save()
    }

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

    Item {
        implicitHeight: form.implicitHeight + 16
        Column {
            id: form
            x: 16
            width: parent.width - 32
            topPadding: root.PageInsets.contentTopPadding
            spacing: 12

            Rectangle {
                objectName: "portBanner"
                width: form.width
                height: bannerText.implicitHeight + 24
                visible: root.model.banner !== ""
                radius: 16
                color: root.ThemeScope.colors.errorContainer
                Text {
                    id: bannerText
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: root.model.banner
                    font: root.ThemeScope.fonts.font(8)
                    color: root.ThemeScope.colors.onErrorContainer
                }
            }

            ListSection {
                width: form.width
                Repeater {
                    model: root.model.labels
                    delegate: DecorationListItem {
                        id: field
                        required property int index
                        required property string modelData
                        objectName: "portRow" + field.index
                        width: form.width
                        title: field.modelData
                        error: root.model.errors[field.index] !== ""
                        pressable: false
                        trailingItem: KitTextField {
                            id: portInput
                            objectName: "portField" + field.index
                            width: 120
                            hintText: AppLocalizations.required
                            maxLength: 5
                            text: root.model.texts[field.index]
                            input.validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                            onEdited: root.model.setText(field.index, portInput.text)
                            onSubmitted: root.save()
                        }
                    }
                }
            }

            ListSection {
                width: form.width
                ListItem {
                    objectName: "resetRow"
                    title: AppLocalizations.reset
                    onClicked: root.askReset()
                }
            }
        }
    }
}
