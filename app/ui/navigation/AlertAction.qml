// One action of a dialog: a capsule 48 high. The last action of a dialog
// is the primary one (filled with the primary colour) or, in a destructive
// dialog, the destructive one; the others sit on the raised surface colour,
// as does a disabled action, with its text faded.
import QtQuick
import Velnor.Ui

KitButton {
    id: root
    property bool primary: false
    property bool destructive: false
    property color fillColor: "transparent"
    readonly property color base: root.fillColor.a > 0 ? root.fillColor : ThemeScope.colors.level(ThemeScope.colors.dark ? 3 : 2)
    readonly property real pressedFactor: ThemeScope.colors.dark ? (root.primary ? 0.5 : 1.0) : 0.4

    kind: KitButton.Filled
    implicitHeight: 48
    radius: 1000
    leftInset: 16
    rightInset: 16
    backgroundColor: root.primary && root.enabled ? ThemeScope.colors.primary : root.base
    foregroundColor: root.primary ? ThemeScope.colors.onPrimary
                                  : (root.destructive ? ThemeScope.colors.destructive : ThemeScope.colors.onSurface)
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font: ThemeScope.fonts.font(7, root.primary)
        color: root.foreground
    }
}
