// The rule form in a form sheet: the rule type, the content and the split
// strategy, and the two parameters for the types that take them. The first
// problem shows as the banner once a save failed (the content row marked
// when it is the content's) and follows every edit from then on; Save closes
// the sheet only when the page took the rule. The content is plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    property RuleFormModel model: null
    // The page that takes the finished rule.
    property AddedRulesModel page: null

    title: root.model ? root.model.title : ""
    confirmation: BarAction {
        glyph: "success"
        tooltip: AppLocalizations.save
        onTriggered: root.save()
    }

    function save() {
        if (root.model && root.page && root.page.submitForm(root.model))
            Sheets.close(root);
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
                objectName: "ruleBanner"
                width: form.width
                height: bannerText.implicitHeight + 24
                visible: root.model !== null && root.model.error !== ""
                radius: 16
                color: root.ThemeScope.colors.errorContainer
                Text {
                    id: bannerText
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: root.model ? root.model.error : ""
                    font: root.ThemeScope.fonts.font(8)
                    color: root.ThemeScope.colors.onErrorContainer
                }
            }

            ListSection {
                width: form.width
                title: AppLocalizations.basicInfo
                ListItem {
                    objectName: "actionRow"
                    form: ListItem.Options
                    title: AppLocalizations.proxyType
                    options: root.model ? root.model.actions : []
                    value: root.model ? root.model.action : ""
                    onChanged: option => root.model.action = String(option)
                }
                DecorationListItem {
                    objectName: "contentRow"
                    title: AppLocalizations.content
                    error: root.model !== null && root.model.contentInError
                    pressable: false
                    trailingItem: KitTextField {
                        id: contentField
                        objectName: "contentField"
                        width: Math.max(160, form.width * 0.6)
                        hintText: AppLocalizations.inputRuleContent
                        maxLength: 1024
                        text: root.model ? root.model.content : ""
                        onEdited: root.model.content = contentField.text
                        onSubmitted: root.save()
                    }
                }
                ListItem {
                    objectName: "targetRow"
                    form: ListItem.Options
                    title: AppLocalizations.splitStrategy
                    options: root.model ? root.model.targets : []
                    value: root.model ? root.model.target : ""
                    labelOf: option => root.model ? root.model.targetLabel(String(option)) : String(option)
                    onChanged: option => root.model.target = String(option)
                }
            }

            ListSection {
                width: form.width
                visible: root.model !== null && root.model.showsParams
                title: AppLocalizations.additionalParameters
                ListItem {
                    objectName: "noResolveRow"
                    form: ListItem.Toggle
                    title: AppLocalizations.noResolveHostname
                    value: root.model ? root.model.noResolve : false
                    onChanged: v => root.model.noResolve = v === true
                }
                ListItem {
                    objectName: "srcRow"
                    form: ListItem.Toggle
                    title: AppLocalizations.matchSourceIp
                    value: root.model ? root.model.src : false
                    onChanged: v => root.model.src = v === true
                }
            }
        }
    }
}
