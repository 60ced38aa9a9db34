// The brand mark: the app's logo image drawn size by size, or, while the app
// holds no such image, the shield glyph at 0.6 of the size in the primary
// colour (or `color`).
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property real size: 64
    property color color: ThemeScope.colors.primary
    // The image asset; nothing readable there gives the shield.
    property string asset: "assets/images/velnor_logo.png"
    readonly property url imageUrl: VelnorAssets.image(root.asset)
    readonly property bool drawsImage: logoImage.status === Image.Ready
    width: root.size
    height: root.size

    Image {
        id: logoImage
        objectName: "logoImage"
        anchors.fill: parent
        visible: root.drawsImage
        source: root.imageUrl
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    GlyphIcon {
        objectName: "logoShield"
        anchors.centerIn: parent
        visible: !root.drawsImage
        glyph: "shield"
        size: root.size * 0.6
        fill: 1
        color: root.color
    }
}
