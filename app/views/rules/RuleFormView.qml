// The rule form in a form sheet: the rule type, the content and the split
// strategy, and the two parameters for the types that take them. The first
// problem shows as the banner once a save failed (the content row marked
// when it is the content's) and follows every edit from then on; Save closes
// the sheet only when the page took the rule. The content is plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

FormPage {
    id: root
    property RuleFormModel model: null
    // The page that takes the finished rule.
    property AddedRulesModel page: null

    title: root.model ? root.model.title : ""
    bannerText: root.model ? root.model.error : ""
    onSubmit: root.save()

    function save() {
        if (root.model && root.page && root.page.submitForm(root.model))
            Sheets.close(root);
    }

    ListSection {
        width: parent ? parent.width : 0
        title: AppLocalizations.basicInfo
        ListItem {
            objectName: "actionRow"
            form: ListItem.Options
            title: AppLocalizations.proxyType
            options: root.model ? root.model.actions : []
            value: root.model ? root.model.action : ""
            onChanged: option => root.model.action = String(option)
        }
        FormRow {
            objectName: "contentRow"
            title: AppLocalizations.content
            hasError: root.model !== null && root.model.contentInError
            child: FormRowTextField {
                id: contentField
                objectName: "contentField"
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
        width: parent ? parent.width : 0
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
