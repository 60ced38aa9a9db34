// Dialogs at rest: a message, a confirmation, a destructive confirmation
// with three actions, and the input dialog with a hint, an error and a
// secret field; CJK, emoji and markup-like text stay plain.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    // Tall enough for the dialogs once their actions are laid out.
    implicitHeight: 1050

Column {
    x: 24; y: 18
    spacing: 16
    GalleryHeading { text: "Message and confirmation" }
    Row {
        spacing: 16
        CommonDialog {
            width: 264
            title: "Tip"
            Text {
                width: parent.width
                text: "The profile was updated. <b>not bold</b> 配置已更新 \u{2705}"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: ThemeScope.fonts.font(9)
                color: ThemeScope.colors.onSurfaceVariant
            }
            actions: [AlertAction { text: "Confirm" }]
        }
        CommonDialog {
            width: 264
            title: "Open link?"
            Text {
                width: parent.width
                text: "https://example.com/help"
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font: ThemeScope.fonts.font(9)
                color: ThemeScope.colors.onSurfaceVariant
            }
            actions: [AlertAction { text: "Cancel" }, AlertAction { text: "Go" }]
        }
    }
    GalleryHeading { text: "Destructive, three actions stacked" }
    CommonDialog {
        title: "删除配置文件？"
        destructive: true
        Text {
            width: parent.width
            text: "“Home Wi-Fi 🏠” and its rules will be removed."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ThemeScope.fonts.font(9)
            color: ThemeScope.colors.onSurfaceVariant
        }
        actions: [AlertAction { text: "Cancel" }, AlertAction { text: "Keep rules" }, AlertAction { text: "Delete" }]
    }
    GalleryHeading { text: "Input dialog" }
    Column {
        spacing: 16
        InputDialog {
            title: "User agent"
            value: "VelnorVPN/1.0"
            resetValue: "zozed-oravu/v2.4.2"
            suffixText: ""
        }
        InputDialog {
            title: "Encrypted profile"
            hintText: "Age secret key"
            obscure: true
            interacted: true
            validator: function(text) { return text.trim() === "" ? "Age secret key cannot be empty" : "" }
        }
    }
}
}
