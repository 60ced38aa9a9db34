// The welcome panel that account and store screens show while nobody is
// signed in: on the card surface, a header over the blue gradient (0.45 of
// the height, kept within 260..400) with the logo, the name and the tagline,
// ending in the waves; below it the sign-in form with "Sign up", a little
// above the middle of the space left. It scrolls when the window is short.
// The registration sheet is made from the panel: whoever shows the panel
// keeps it while `holdsSheet` (a sign-up signs in before its sheet closes).
import QtQuick
import Velnor.Ui
import Velnor.Account

Flickable {
    id: root
    readonly property real headerHeight: panel.headerHeight(root.height)
    // 35 % of the way from the middle of the space below the header up to
    // its top; at least 16 below the header when the space is short.
    readonly property real formTop: {
        const centred = root.headerHeight + (root.height - root.headerHeight - loginForm.implicitHeight) / 2;
        return Math.max(root.headerHeight + 16, centred - 0.35 * (centred - root.headerHeight));
    }
    property PageResult registerSheet: null
    readonly property bool holdsSheet: root.registerSheet !== null && !root.registerSheet.finished

    // Notices shown over the panel (a failed start) sit below the name and
    // the tagline, not over them.
    NoticeClearance.clearBelow: header.y + titleBlock.y + titleBlock.height - root.contentY

    contentWidth: width
    contentHeight: Math.max(root.height, root.formTop + loginForm.implicitHeight + 32)
    boundsBehavior: Flickable.StopAtBounds

    // The form grown by its error banner stays in view down to its secondary
    // row ("Log in" included), as far as the banner's top allows.
    function revealForm() {
        const bottom = root.formTop + loginForm.implicitHeight + 16;
        const wanted = Math.min(bottom - root.height, root.formTop - 8);
        const most = Math.max(0, root.contentHeight - root.height);
        if (wanted > root.contentY)
            root.contentY = Math.min(most, wanted);
    }
    Component.onCompleted: loginForm.model.errorChanged.connect(() => {
        if (loginForm.model.error !== "")
            Qt.callLater(root.revealForm);
    })

    VelnorWelcomePanelModel { id: panel }

    Component {
        id: registerPage
        VelnorRegisterPage {}
    }

    // The registration page as a form sheet (what "Sign up" does).
    function openRegisterSheet(): PageResult {
        root.registerSheet = Sheets.showFormSheet(root, registerPage);
        return root.registerSheet;
    }

    Rectangle {
        width: root.width
        height: root.contentHeight
        color: ThemeScope.colors.card
    }

    Item {
        id: header
        objectName: "welcomeHeader"
        width: root.width
        height: root.headerHeight
        clip: true

        VelnorGradient {
            anchors.fill: parent
        }

        Column {
            id: titleBlock
            objectName: "welcomeTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -20
            width: Math.min(header.width - 48, 520)
            spacing: 12

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 88
                height: 88
                radius: 44
                color: Qt.rgba(1, 1, 1, 0.14)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.45)
                VelnorLogo {
                    anchors.centerIn: parent
                    size: 64
                    color: "white"
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: panel.title
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(4, true)
                color: "white"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: panel.tagline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ThemeScope.fonts.font(10)
                color: Qt.rgba(1, 1, 1, 0.8)
            }
        }
    }

    VelnorWaves {
        objectName: "welcomeWaves"
        y: header.height - height + 1
        width: root.width
        color: ThemeScope.colors.card
    }

    // The form's fields stand out of the card surface.
    SurfaceScope {
        width: root.width
        height: root.contentHeight
        level: 1
        VelnorLoginForm {
            id: loginForm
            x: (root.width - width) / 2
            y: root.formTop
            width: Math.min(420, root.width - 48)
            secondaryText: panel.signUpText
            onSecondaryClicked: root.openRegisterSheet()
        }
    }
}
