// The sign-in page (opened as a form sheet): the form centred, at most 420
// wide; a sign-in closes the page with true.
import QtQuick
import Velnor.Ui
import Velnor.Account

CommonScaffold {
    id: root
    readonly property VelnorLoginForm form: loginForm
    title: VelnorTexts.tr("登入", "Log in")

    Item {
        id: body
        implicitHeight: body.PageInsets.contentTopPadding + 12 + loginForm.implicitHeight + 24
        VelnorLoginForm {
            id: loginForm
            x: (body.width - width) / 2
            y: body.PageInsets.contentTopPadding + 12
            width: Math.min(420, body.width - 48)
            onSucceeded: VelnorNav.close(root, true)
        }
    }
}
