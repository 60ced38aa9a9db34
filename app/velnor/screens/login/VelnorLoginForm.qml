// The sign-in form: the error banner, e-mail, password (submitting it from
// the keyboard signs in), "Log in", and the row of an optional secondary
// action with "Forgot password", which opens the reset page.
import QtQuick
import Velnor.Ui
import Velnor.Account

Column {
    id: root
    readonly property VelnorLoginFormModel model: form
    // A secondary action before "Forgot password" (the welcome panel's "Sign up").
    property string secondaryText: ""
    signal secondaryClicked()
    signal succeeded()
    // The e-mail takes the focus as the form opens (in its own sheet).
    property bool autofocus: false

    spacing: 14

    VelnorLoginFormModel {
        id: form
        onSucceeded: root.succeeded()
    }

    Component {
        id: resetPage
        VelnorForgetPasswordPage {}
    }

    VelnorErrorBanner {
        width: root.width
        visible: form.error !== ""
        text: form.error
    }
    VelnorField {
        id: emailField
        objectName: "emailField"
        width: root.width
        label: form.emailLabel
        keyboardType: "email"
        // qmllint disable
        enterKeyType: Qt.EnterKeyNext
        // qmllint enable
        wrap: false
        autofocus: root.autofocus
        text: form.email
        onEdited: form.email = emailField.text
        onSubmitted: passwordField.input.forceActiveFocus()
    }
    VelnorPasswordField {
        id: passwordField
        objectName: "passwordField"
        width: root.width
        label: form.passwordLabel
        onEdited: form.password = passwordField.text
        onSubmitted: form.submit()
    }
    Item { width: 1; height: 2 }
    VelnorPrimaryButton {
        objectName: "loginButton"
        width: root.width
        text: form.submitText
        busy: form.loading
        onClicked: form.submit()
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        VelnorTextButton {
            objectName: "secondaryButton"
            visible: root.secondaryText !== ""
            text: root.secondaryText
            onClicked: root.secondaryClicked()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.secondaryText !== ""
            text: "|"
            textFormat: Text.PlainText
            // The footnote style.
            font: ThemeScope.fonts.font(10)
            color: ThemeScope.colors.outlineVariant
        }
        VelnorTextButton {
            objectName: "forgotButton"
            text: form.forgotPasswordText
            onClicked: BaseNavigator.push(root, resetPage)
        }
    }
}
