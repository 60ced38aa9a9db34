// The password-reset page: e-mail, the e-mail code, the new password twice
// and "Reset password"; a reset closes the page.
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorPage {
    id: root
    readonly property VelnorForgetPasswordPageModel model: page
    title: page.title
    maxContentWidth: 420

    VelnorForgetPasswordPageModel {
        id: page
        onCloseRequested: VelnorNav.close(root)
    }

    Item { width: 1; height: 4 }
    VelnorErrorBanner {
        width: parent ? parent.width : 0
        visible: page.error !== ""
        text: page.error
    }
    VelnorField {
        id: emailField
        objectName: "resetEmail"
        width: parent ? parent.width : 0
        label: VelnorTexts.tr("邮箱", "Email")
        keyboardType: "email"
        text: page.email
        onEdited: page.email = emailField.text
    }
    VelnorEmailCodeField {
        id: codeField
        width: parent ? parent.width : 0
        model: page.emailCodeField
        text: page.emailCode
        onEdited: page.emailCode = codeField.text
    }
    VelnorPasswordField {
        id: passwordField
        width: parent ? parent.width : 0
        label: VelnorTexts.tr("新密码", "New password")
        onEdited: page.password = passwordField.text
    }
    VelnorPasswordField {
        id: confirmField
        width: parent ? parent.width : 0
        label: VelnorTexts.tr("确认新密码", "Confirm new password")
        onEdited: page.confirmation = confirmField.text
        onSubmitted: page.reset()
    }
    VelnorPrimaryButton {
        width: parent ? parent.width : 0
        text: VelnorTexts.tr("重置密码", "Reset password")
        busy: page.loading
        onClicked: page.reset()
    }
}
