// The content of the gallery's form sheet: a compact bar without a handle,
// two fields and a footer with cancel and confirm.
import QtQuick
import Velnor.Ui

Column {
    id: form
    spacing: 12
    bottomPadding: 20

    SheetToolBar {
        width: form.width
        showDragHandle: false
        Item {
            width: form.width
            height: 44
            Text {
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                width: form.width - 48
                textFormat: Text.PlainText
                text: "Add rule · 添加规则"
                font: ThemeScope.fonts.font(6, true)
                color: ThemeScope.colors.onSurface
            }
        }
    }
    Text {
        x: 28
        textFormat: Text.PlainText
        text: "Domain suffix"
        font: ThemeScope.fonts.font(9)
        color: ThemeScope.colors.onSurfaceVariant
    }
    KitTextField {
        x: 24
        width: form.width - 48
        fillColor: ThemeScope.colors.levels[ThemeScope.colors.dark ? 3 : 1]
        text: "example.com"
    }
    Text {
        x: 28
        textFormat: Text.PlainText
        text: "策略组 Policy"
        font: ThemeScope.fonts.font(9)
        color: ThemeScope.colors.onSurfaceVariant
    }
    KitTextField {
        x: 24
        width: form.width - 48
        fillColor: ThemeScope.colors.levels[ThemeScope.colors.dark ? 3 : 1]
        text: "Proxy \u{1F680}"
    }
    Row {
        x: form.width - 24 - width
        spacing: 8
        KitButton { id: cancel; kind: KitButton.Text; text: "Cancel"; contentItem: ButtonLabel { button: cancel } }
        KitButton { id: confirm; kind: KitButton.Filled; text: "Save"; contentItem: ButtonLabel { button: confirm } }
    }
}
