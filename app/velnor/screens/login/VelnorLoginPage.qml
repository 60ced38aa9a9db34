// The sign-in page (opened as a form sheet): the form centred in the page's
// scrolling list, at most 420 wide and 12 below its top, the e-mail focused
// as it opens; a sign-in closes the page with true.
import QtQuick
import Velnor.Account

VelnorPage {
    id: root
    readonly property VelnorLoginForm form: loginForm
    title: VelnorTexts.tr("登入", "Log in")
    maxContentWidth: 420
    contentSpacing: 0

    Item { width: 1; height: 12 }
    VelnorLoginForm {
        id: loginForm
        width: parent ? parent.width : 0
        // The sheet's job: the first keys typed go into the e-mail.
        autofocus: true
        onSucceeded: VelnorNav.close(root, true)
    }
}
