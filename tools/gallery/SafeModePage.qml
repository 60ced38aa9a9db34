// The safe-mode marker: a small window with the app's header and a notice
// line under the corner ribbon, and the same window without safe mode.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Root

Column {
    x: 24; y: 18
    spacing: 12

    Repeater {
        model: ["SAFE MODE", ""]
        delegate: Column {
            id: sample
            required property string modelData
            spacing: 8
            GalleryHeading { text: sample.modelData.length > 0 ? "Safe mode" : "Normal start" }
            SafeModeBanner {
                width: 552; height: 200
                text: sample.modelData
                clip: true
                Surface { anchors.fill: parent; level: 0; radius: 0 }
                WindowHeader { width: parent.width }
                Text {
                    x: 20; y: 56
                    width: parent.width - 40
                    text: "Velnor VPN 连接 · the page under the marker 🛡️"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: ThemeScope.fonts.font(7)
                    color: ThemeScope.colors.onSurface
                }
            }
        }
    }
}
