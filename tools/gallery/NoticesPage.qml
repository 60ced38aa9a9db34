// Status notices and the dialogs of Dialogs at rest: the notice column with
// the four levels (one with an action), then the message, confirmation and
// age-key dialogs in English and Chinese; outside text stays plain.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Manager

Item {
    implicitHeight: 1010

    Column {
        x: 0; y: 18
        spacing: 16
        GalleryHeading { x: 24; text: "Notices" }
        StatusManager {
            id: manager
            width: 600
            height: 330
            Surface { anchors.fill: parent; level: 1; radius: 0 }
            Component.onCompleted: {
                manager.message("Connected to Tokyo 01 \u{1F1EF}\u{1F1F5}", 0);
                manager.message("配置已更新 ✅ Profile updated", 1);
                manager.message("Profile \u{201C}Home\u{201D} deleted <b>not bold</b>", 2, "Undo");
                manager.message("Failed to start the core: the TUN device is busy, another VPN may hold it. 核心启动失败，TUN 设备被占用。", 3);
            }
        }
        GalleryHeading { x: 24; text: "Message, link and age key" }
        Row {
            x: 24
            spacing: 16
            Column {
                spacing: 16
                MessageDialog {
                    width: 264
                    message: "The profile was updated. <b>not bold</b> 🎉"
                    cancelable: false
                }
                MessageDialog {
                    width: 264
                    heading: "外部链接"
                    cancelText: "取消"
                    confirmText: "前往"
                    message: "https://example.com/条款?lang=zh"
                }
            }
            Column {
                spacing: 16
                MessageDialog {
                    width: 264
                    heading: "External link"
                    confirmText: "Go"
                    message: "https://example.com/terms"
                }
                MessageDialog {
                    width: 264
                    heading: "删除配置文件？"
                    cancelText: "取消"
                    confirmText: "删除"
                    destructive: true
                    message: "“家庭 Wi-Fi 🏠”及其规则将被删除。"
                }
            }
        }
        Row {
            x: 24
            spacing: 16
            AgeSecretKeyDialog {
                width: 264
                interacted: true
            }
            InputDialog {
                width: 264
                title: "配置已加密"
                hintText: "age 私钥"
                obscure: true
                value: "AGE-KEY"
            }
        }
    }
}
