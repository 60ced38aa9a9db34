// The general settings page: six titled sections with their footers. Every
// row writes at once through the model; the switches and the log level are
// settings rows that follow only their own field. Hosts opens the map
// editor, whose map is written when it closes. The secret and the password show
// masked; only their edit dialogs read the text itself. Hosts, names and
// other outside values are shown as plain text by the kit's rows.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property GeneralPageModel model: GeneralPageModel {}

    title: root.model.title

    Component { id: portForm; PortFormView {} }
    Component { id: onDemandPage; OnDemandView {} }
    Component { id: userAgentsPage; UserAgentsView {} }
    // Hosts: the map editor; its map is written when it closes.
    Component { id: hostsPage; EditView { model: root.model.hostsEditor() } }
    Component { id: textDialog; InputDialog {} }

    // The edit dialog of a credential row, opened on the clear text.
    function editCredential(row: Item, name: string, maxLength: int) {
        const handle = FloatingDialog.show(ListPopups.dialogContext(row), textDialog, {
            title: root.model.rowTitle(name),
            value: name === "secret" ? root.model.secretText() : root.model.passwordText(),
            maxLength: maxLength,
            validator: text => root.model.checkText(name, text)
        });
        if (handle)
            handle.done.connect(result => {
                if (typeof result !== "string")
                    return;
                if (name === "secret")
                    root.model.submitSecret(result);
                else
                    root.model.submitPassword(result);
            });
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        topMargin: scroller.PageInsets.contentTopPadding
        bottomMargin: scroller.PageInsets.bottomInset + 16
        contentHeight: sections.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: sections
            x: 16
            width: scroller.width - 32
            spacing: 8

            Repeater {
                model: root.model.sections
                delegate: ListSection {
                    id: section
                    required property var modelData
                    width: sections.width
                    title: section.modelData.title
                    footer: section.modelData.footer

                    Repeater {
                        model: section.modelData.rows
                        delegate: ListItem {
                            id: row
                            required property string modelData
                            readonly property string name: row.modelData
                            // The switches and the log level are settings rows of their
                            // own: each follows only its own field.
                            readonly property ConfigItem setting: row.name === "logLevel" ? root.model.logLevelRow()
                                                                                           : root.model.toggleRow(row.name)
                            readonly property bool isToggle: row.setting !== null && row.setting.kind === ConfigItem.Toggle
                            objectName: row.name + "Row"
                            width: section.width
                            // The page's model goes before its rows when the page is torn down, and
                            // the settings item with it: the row then reads no model.
                            title: row.setting ? row.setting.title : root ? root.model.rowTitle(row.name) : ""
                            form: {
                                if (row.isToggle)
                                    return ListItem.Toggle;
                                switch (row.name) {
                                case "onDemand":
                                case "userAgent":
                                case "hosts":
                                    return ListItem.Open;
                                case "logLevel":
                                    return ListItem.Options;
                                case "testUrl":
                                case "account":
                                    return ListItem.Input;
                                }
                                return ListItem.Plain;
                            }
                            subtitle: {
                                switch (row.name) {
                                case "userAgent": return root.model.userAgentSubtitle;
                                case "testUrl": return root.model.testUrl;
                                case "hosts": return root.model.hostsSubtitle;
                                case "port": return root.model.portSubtitle;
                                case "secret": return root.model.secretSubtitle;
                                case "account": return root.model.account;
                                case "password": return root.model.passwordSubtitle;
                                }
                                return "";
                            }
                            value: {
                                if (row.setting)
                                    return row.setting.value;
                                switch (row.name) {
                                case "testUrl": return root.model.testUrl;
                                case "account": return root.model.account;
                                }
                                return undefined;
                            }
                            // The port row opens the port form: it shows the way on.
                            trailingItem: row.name === "port" ? portChevron : null
                            property Item portChevron: GlyphIcon {
                                glyph: "listChevron"
                                size: 20
                                rightToLeft: row.LayoutMirroring.enabled
                                color: row.ThemeScope.colors.onSurfaceVariant
                            }
                            options: row.name === "logLevel" && row.setting ? row.setting.options : []
                            labelOf: option => row.setting ? row.setting.optionLabels[option] : String(option)
                            page: row.name === "onDemand" ? onDemandPage : row.name === "userAgent" ? userAgentsPage
                                : row.name === "hosts" ? hostsPage : null
                            dialogTitle: row.title
                            maxLength: row.name === "testUrl" ? 2048 : row.name === "account" ? 128 : -1
                            resetValue: row.name === "testUrl" ? root.model.defaultTestUrl : undefined
                            validator: row.name === "testUrl" ? (text => root.model.validateTestUrl(text))
                                                              : (text => root.model.checkText(row.name, text))
                            onChanged: v => {
                                if (row.setting)
                                    row.setting.change(v);
                                else if (row.name === "testUrl" && typeof v === "string")
                                    root.model.submitTestUrl(v);
                                else if (row.name === "account" && typeof v === "string")
                                    root.model.submitAccount(v);
                                else if (row.name === "hosts")
                                    root.model.submitHosts(v);
                            }
                            onClicked: {
                                if (row.name === "port")
                                    Sheets.showFormSheet(row, portForm, {});
                                else if (row.name === "secret")
                                    root.editCredential(row, "secret", 512);
                                else if (row.name === "password")
                                    root.editCredential(row, "password", 512);
                            }
                        }
                    }
                }
            }
        }
    }
}
