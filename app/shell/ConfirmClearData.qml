// The question before clearing the data: Cancel or Confirm; a tap on the
// scrim dismisses it, which counts as Cancel.
import QtQuick
import Velnor.Ui
import Velnor.Shell

Item {
    id: root
    signal answered(bool confirmed)

    function close(confirmed: bool) { root.answered(confirmed) }

    Rectangle {
        anchors.fill: parent
        color: root.ThemeScope.colors.modalScrim
        MouseArea { anchors.fill: parent; onClicked: root.close(false) }
    }

    Surface {
        objectName: "confirmDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        height: dialogColumn.implicitHeight + 48
        radius: 28
        color: root.ThemeScope.colors.surfaceContainerHigh
        MouseArea { anchors.fill: parent }

        Column {
            id: dialogColumn
            x: 24; y: 24
            width: parent.width - 48
            spacing: 16
            Text {
                width: parent.width
                text: AppLocalizations.clearData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.ThemeScope.colors.onSurface
                font: root.ThemeScope.fonts.font(5, true)
            }
            Text {
                width: parent.width
                text: AppLocalizations.clearDataAndExitTip
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.ThemeScope.colors.onSurfaceVariant
                font: root.ThemeScope.fonts.font(9)
            }
            EndWrap {
                width: parent.width
                height: implicitHeight
                spacing: 8
                KitButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    kind: KitButton.Text
                    text: AppLocalizations.cancel
                    contentItem: ButtonLabel { button: cancelButton }
                    onClicked: root.close(false)
                }
                KitButton {
                    id: confirmButton
                    objectName: "confirmButton"
                    kind: KitButton.Text
                    text: AppLocalizations.confirm
                    contentItem: ButtonLabel { button: confirmButton }
                    onClicked: root.close(true)
                }
            }
        }
    }
}
