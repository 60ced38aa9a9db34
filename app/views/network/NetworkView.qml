// The network page: the system proxy with its bypass list and the loopback
// tool, the TUN switch with its stack and the outbound interface, the TUN
// section (private addresses, the TUN override entries and the add row)
// and TCP keep-alive. Every row writes at once through the model; the
// interface name and the bypass entries are shown as plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

BaseScaffold {
    id: root
    readonly property NetworkPageModel model: NetworkPageModel {}
    readonly property OverrideEditorModel tunEditor: root.model.tunOverrides

    title: AppLocalizations.network

    Component { id: addSheet; OverrideAddSheet {} }

    function openTunAddSheet() {
        Sheets.showSheet(root, addSheet, {editor: root.tunEditor});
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

            ListSection {
                objectName: "systemSection"
                width: sections.width
                title: AppLocalizations.system
                footer: AppLocalizations.bypassDomainDesc

                ConfigItemRow {
                    objectName: "systemProxyRow"
                    item: root.model.row("systemProxy")
                }
                ConfigItemRow {
                    objectName: "bypassDomainRow"
                    item: root.model.bypassDomainRow
                }
                ListItem {
                    objectName: "loopbackRow"
                    title: AppLocalizations.loopback
                    onClicked: root.model.startLoopbackExemption()
                }
            }

            ListSection {
                objectName: "optionsSection"
                width: sections.width
                title: AppLocalizations.options
                footer: root.model.optionsFooter

                ConfigItemRow {
                    objectName: "tunRow"
                    item: root.model.row("tun")
                }
                ConfigItemRow {
                    objectName: "stackRow"
                    item: root.model.row("stack")
                }
                ConfigItemRow {
                    objectName: "interfaceModeRow"
                    item: root.model.row("interfaceNameMode")
                }
                ListItem {
                    objectName: "interfaceNameRow"
                    visible: root.model.showsInterfaceName
                    form: ListItem.Input
                    title: AppLocalizations.interfaceName
                    subtitle: root.model.interfaceName
                    value: root.model.interfaceName
                    dialogTitle: AppLocalizations.interfaceName
                    maxLength: 64
                    validator: text => root.model.validateInterfaceName(text)
                    onChanged: v => {
                        if (typeof v === "string")
                            root.model.submitInterfaceName(v);
                    }
                }
            }

            Column {
                objectName: "tunSection"
                width: sections.width

                AnimatedSection {
                    id: tunSection
                    width: sections.width
                    title: AppLocalizations.tun
                    model: root.model.tunRows
                    delegate: Component {
                        Item {
                            id: tunRow
                            required property var modelData
                            readonly property string kind: tunRow.modelData.kind
                            width: tunSection.width
                            // One of the three rows shows, by kind (a hidden row takes no place).
                            implicitHeight: tunRow.kind === "bypass" ? bypassPrivateRow.implicitHeight
                                          : tunRow.kind === "add" ? tunAddRow.implicitHeight : tunEntryRow.implicitHeight
                            height: implicitHeight

                            ConfigItemRow {
                                id: bypassPrivateRow
                                objectName: "bypassPrivateRouteRow"
                                width: tunRow.width
                                visible: tunRow.kind === "bypass"
                                item: root.model.row("bypassPrivateRoute")
                            }
                            OverrideEntryRow {
                                id: tunEntryRow
                                width: tunRow.width
                                visible: tunRow.kind !== "bypass" && tunRow.kind !== "add"
                                editor: root.tunEditor
                                modelData: tunRow.modelData
                            }
                            // The add row: the add button in front of its text, in the
                            // primary colour; a tap on either opens the add sheet.
                            FormRow {
                                id: tunAddRow
                                objectName: "tunAddRow"
                                width: tunRow.width
                                visible: tunRow.kind === "add"
                                title: AppLocalizations.addOverrideEntry
                                titleColor: tunAddRow.ThemeScope.colors.primary
                                tappable: true
                                onTapped: root.openTunAddSheet()
                                leadingItem: EntryButton {
                                    objectName: "tunAddButton"
                                    isAdd: true
                                    onClicked: root.openTunAddSheet()
                                }
                            }
                        }
                    }
                }
                ListFooter {
                    objectName: "tunFooter"
                    width: sections.width
                    visible: root.model.tunFooter !== ""
                    text: root.model.tunFooter
                }
            }

            ListSection {
                objectName: "outboundSection"
                width: sections.width
                title: AppLocalizations.outbound

                ConfigItemRow {
                    objectName: "disableKeepAliveRow"
                    item: root.model.row("disableKeepAlive")
                }
                Repeater {
                    model: ["idle", "interval"]
                    delegate: ListItem {
                        id: keepAliveRow
                        required property string modelData
                        objectName: "keepAlive_" + keepAliveRow.modelData
                        width: sections.width
                        form: ListItem.Input
                        title: keepAliveRow.modelData === "idle" ? AppLocalizations.keepAliveIdle
                                                                 : AppLocalizations.keepAliveIntervalDesc
                        subtitle: keepAliveRow.modelData === "idle" ? root.model.keepAliveIdleSubtitle
                                                                    : root.model.keepAliveIntervalSubtitle
                        value: keepAliveRow.modelData === "idle" ? root.model.keepAliveIdleText
                                                                 : root.model.keepAliveIntervalText
                        dialogTitle: keepAliveRow.title
                        maxLength: 10
                        keyboardType: "number"
                        suffixText: AppLocalizations.seconds
                        resetValue: root.model.keepAliveResetText(keepAliveRow.modelData)
                        validator: text => root.model.validateKeepAlive(keepAliveRow.modelData, text)
                        onChanged: v => {
                            if (typeof v === "string")
                                root.model.submitKeepAlive(keepAliveRow.modelData, v);
                        }
                    }
                }
            }
        }
    }
}
