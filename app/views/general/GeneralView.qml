// The general settings page: six titled sections with their footers. Every
// row writes at once through the model. The secret and the password show
// masked; only their edit dialogs read the text itself. Hosts, names and
// other outside values are shown as plain text by the kit's rows.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property GeneralPageModel model: GeneralPageModel {}

    title: root.model.title

    Component { id: portForm; PortFormView {} }
    Component { id: onDemandPage; OnDemandView {} }
    Component { id: userAgentsPage; UserAgentsView {} }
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
                            readonly property bool isToggle: root.model.toggles[row.name] !== undefined
                            objectName: row.name + "Row"
                            width: section.width
                            title: root.model.rowTitle(row.name)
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
                                if (row.isToggle)
                                    return root.model.toggles[row.name] === true;
                                switch (row.name) {
                                case "logLevel": return root.model.logLevel;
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
                            options: row.name === "logLevel" ? root.model.logLevels : []
                            page: row.name === "onDemand" ? onDemandPage : row.name === "userAgent" ? userAgentsPage : null
                            dialogTitle: row.title
                            maxLength: row.name === "testUrl" ? 2048 : row.name === "account" ? 128 : -1
                            resetValue: row.name === "testUrl" ? root.model.defaultTestUrl : undefined
                            validator: row.name === "testUrl" ? (text => root.model.validateTestUrl(text))
                                                              : (text => root.model.checkText(row.name, text))
                            onChanged: v => {
                                if (row.isToggle)
                                    root.model.setToggle(row.name, v === true);
                                else if (row.name === "logLevel")
                                    root.model.setLogLevel(String(v));
                                else if (row.name === "testUrl" && typeof v === "string")
                                    root.model.submitTestUrl(v);
                                else if (row.name === "account" && typeof v === "string")
                                    root.model.submitAccount(v);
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
