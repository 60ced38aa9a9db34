// The registration page (a form sheet): e-mail, the e-mail code when the
// backend verifies addresses, the password twice, the invite code, "Create"
// and, when the backend has terms, the link to them. Registered, it closes
// with true.
import QtQuick
import Velnor.Ui
import Velnor.Account

CommonScaffold {
    id: root
    readonly property VelnorRegisterPageModel model: page
    title: page.title

    VelnorRegisterPageModel {
        id: page
        onCloseRequested: result => VelnorNav.close(root, result)
    }

    Item {
        id: body
        implicitHeight: body.PageInsets.contentTopPadding + 12 + form.implicitHeight + 24
        Flickable {
            anchors.fill: parent
            // In the sheet the form scrolls below the sheet's bar, never under its title.
            clip: true
            topMargin: body.PageInsets.contentTopPadding + 12
            bottomMargin: 24 + body.PageInsets.bottomInset
            contentWidth: width
            contentHeight: form.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: form
                x: (body.width - width) / 2
                width: Math.min(420, body.width - 48)
                spacing: 14

                VelnorErrorBanner {
                    width: form.width
                    visible: page.error !== ""
                    text: page.error
                }
                VelnorField {
                    id: emailField
                    objectName: "registerEmail"
                    width: form.width
                    label: VelnorTexts.tr("邮箱", "Email")
                    text: page.email
                    onEdited: page.email = emailField.text
                }
                VelnorEmailCodeField {
                    id: codeField
                    width: form.width
                    visible: page.needsEmailCode
                    model: page.emailCodeField
                    text: page.emailCode
                    onEdited: page.emailCode = codeField.text
                }
                VelnorField {
                    id: passwordField
                    width: form.width
                    label: VelnorTexts.tr("密码", "Password")
                    secret: true
                    onEdited: page.password = passwordField.text
                }
                VelnorField {
                    id: confirmField
                    width: form.width
                    label: VelnorTexts.tr("确定密码", "Confirm password")
                    secret: true
                    onEdited: page.confirmation = confirmField.text
                }
                VelnorField {
                    id: inviteField
                    width: form.width
                    label: page.inviteLabel
                    text: page.inviteCode
                    onEdited: page.inviteCode = inviteField.text
                    onSubmitted: page.create()
                }
                Item { width: 1; height: 2 }
                VelnorPrimaryButton {
                    width: form.width
                    text: VelnorTexts.tr("创建", "Create")
                    busy: page.loading
                    onClicked: page.create()
                }
                VelnorTextButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.termsAddress !== ""
                    text: page.termsText
                    onClicked: page.openTerms()
                }
            }
        }
    }
}
