// The start-up error screen: what failed and where, with Copy, Clear data
// and Exit. The page scrolls; the action bar stays at the bottom. Clear data
// asks first, in the managers' message dialog; dismissing it is Cancel.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Manager
import Velnor.Shell

Rectangle {
    id: root
    required property InitErrorScreenModel model

    color: root.ThemeScope.colors.page

    Flickable {
        id: page
        objectName: "errorPage"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: bar.top }
        clip: true
        contentWidth: width
        contentHeight: content.height + 32 + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: Math.min(page.width - 32, 720)
            x: (page.width - width) / 2
            y: 32

            Rectangle {
                width: 56; height: 56; radius: 28
                color: root.ThemeScope.colors.errorContainer
                GlyphIcon {
                    anchors.centerIn: parent
                    glyph: "startupWarning"
                    size: 28
                    color: root.ThemeScope.colors.onErrorContainer
                }
            }
            Item { width: 1; height: 20 }
            Text {
                width: content.width
                text: AppLocalizations.initFailed
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.ThemeScope.colors.onSurface
                font: root.ThemeScope.fonts.font(4, true)
            }
            Item { width: 1; height: 8 }
            Text {
                width: content.width
                text: AppLocalizations.initFailedTip
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.6
                color: root.ThemeScope.colors.onSurfaceVariant
                font: root.ThemeScope.fonts.font(9)
            }
            Item { width: 1; height: 28 }
            ErrorSection {
                width: content.width
                heading: AppLocalizations.errorDetails
                body: root.model.errorText
                background: root.ThemeScope.colors.errorContainer
                bodyColor: root.ThemeScope.colors.onErrorContainer
                bodyFont: root.ThemeScope.fonts.font(9, true)
            }
            Item { width: 1; height: 20 }
            ErrorSection {
                width: content.width
                heading: AppLocalizations.stackTrace
                body: root.model.stackTrace
                background: root.ThemeScope.colors.card
                bodyColor: root.ThemeScope.colors.onSurfaceVariant
                bodyFont: root.ThemeScope.fonts.font(10)
                monospace: true
                lineHeight: 1.5
            }
        }
    }

    ErrorActionBar {
        id: bar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }

        // Wrapped lines stay aligned to the end. Each button swells under
        // the pointer (its elastic press).
        ElasticButton {
            implicitWidth: clearButton.implicitWidth
            implicitHeight: clearButton.implicitHeight
            KitButton {
                id: clearButton
                Accessible.role: Accessible.Button
                Accessible.name: clearButton.text
                objectName: "clearDataButton"
                anchors.fill: parent
                kind: KitButton.Text
                text: AppLocalizations.clearData
                foregroundColor: root.ThemeScope.colors.error
                enabled: !root.model.busy
                contentItem: ButtonLabel { button: clearButton }
                onClicked: root.model.clearData()
            }
        }
        ElasticButton {
            implicitWidth: copyButton.implicitWidth
            implicitHeight: copyButton.implicitHeight
            KitButton {
                id: copyButton
                Accessible.role: Accessible.Button
                Accessible.name: copyButton.text
                objectName: "copyButton"
                anchors.fill: parent
                kind: KitButton.Outlined
                text: AppLocalizations.copy
                iconSizeOverride: 18
                contentItem: ButtonLabel { button: copyButton; glyph: "copy" }
                onClicked: root.model.copyDetails()
            }
        }
        ElasticButton {
            implicitWidth: exitButton.implicitWidth
            implicitHeight: exitButton.implicitHeight
            KitButton {
                id: exitButton
                Accessible.role: Accessible.Button
                Accessible.name: exitButton.text
                objectName: "exitButton"
                anchors.fill: parent
                kind: KitButton.Filled
                text: AppLocalizations.exit
                enabled: !root.model.busy
                contentItem: ButtonLabel { button: exitButton }
                onClicked: root.model.exit()
            }
        }
    }

    // The theme's snack bar: continuous corners of radius 4.
    Surface {
        id: snackBar
        objectName: "snackBar"
        visible: root.model.snackBarShown
        anchors { horizontalCenter: parent.horizontalCenter; bottom: bar.top; bottomMargin: 12 }
        width: Math.min(root.width - 32, snackText.implicitWidth + 32)
        height: snackText.implicitHeight + 24
        radius: 4
        color: root.ThemeScope.colors.inverseSurface
        Text {
            id: snackText
            x: 16; y: 12
            width: parent.width - 32
            text: root.model.snackBarText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.ThemeScope.colors.onInverseSurface
            font: root.ThemeScope.fonts.font(9)
        }
    }

    Component {
        id: clearDataQuestion
        MessageDialog {
            objectName: "clearDataDialog"
            heading: AppLocalizations.clearData
            message: AppLocalizations.clearDataAndExitTip
        }
    }

    // The model asks; the answer goes back when the dialog closes.
    function askClearData() {
        const asked = FloatingDialog.show(root, clearDataQuestion, {});
        if (asked)
            asked.done.connect((result) => root.model.answerClearData(result === true));
        else
            root.model.answerClearData(false);
    }
    Component.onCompleted: root.model.confirmClearDataRequested.connect(root.askClearData)
}
