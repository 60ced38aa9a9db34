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
            id: scroller
            // In the sheet the form scrolls below the sheet's bar, never under
            // its title: the clipped view starts where the bar ends.
            anchors.fill: parent
            anchors.topMargin: body.PageInsets.contentTopPadding
            clip: true
            topMargin: 12
            bottomMargin: 24 + body.PageInsets.bottomInset
            contentWidth: width
            contentHeight: form.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            // Scrolls the least that shows `item` whole (with a little room).
            function reveal(item) {
                const place = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height);
                const top = place.y - 12;
                const bottom = place.y + place.height + 12;
                const least = -scroller.topMargin;
                const most = Math.max(least, scroller.contentHeight - scroller.height + scroller.bottomMargin);
                if (top < scroller.contentY)
                    scroller.contentY = Math.max(least, top);
                else if (bottom > scroller.contentY + scroller.height)
                    scroller.contentY = Math.min(most, bottom - scroller.height);
            }
            // A field reached with Tab (or a click) is scrolled into view.
            readonly property Item focusItem: scroller.Window.activeFocusItem
            onFocusItemChanged: {
                // The whole row of the form that holds it (a field with its label).
                let item = scroller.focusItem;
                while (item && item.parent !== form)
                    item = item.parent;
                if (item)
                    scroller.reveal(item);
            }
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
                    keyboardType: "email"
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
                VelnorPasswordField {
                    id: passwordField
                    width: form.width
                    label: VelnorTexts.tr("密码", "Password")
                    onEdited: page.password = passwordField.text
                }
                VelnorPasswordField {
                    id: confirmField
                    width: form.width
                    label: VelnorTexts.tr("确定密码", "Confirm password")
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
