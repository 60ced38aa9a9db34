// One action of a dialog: a capsule at least 48 high, as narrow as its
// text (no minimum width), with no padding around it for a tap target. The
// last action of a dialog is the primary one (filled with the primary colour, its text bold) or,
// in a destructive dialog, the destructive one; the others sit on the
// surface level just above the one they lie on (or on `fillColor`), their
// text at weight 500, as does a disabled action, with its text faded.
// Pressed, the fill keeps part of its alpha (half for the primary action
// in a dark scheme, all of it for the others there, 0.4 in a light scheme);
// hovered or focused, the text's colour lies faintly over it; the focus
// ring stands off the primary action and lies inside the others.
import QtQuick
import Velnor.Ui

KitButton {
    id: root
    property bool primary: false
    property bool destructive: false
    property color fillColor: "transparent"
    readonly property color base: root.fillColor.a > 0 ? root.fillColor
                                                       : ThemeScope.colors.levels[root.SurfaceScope.raisedLevel]
    readonly property real pressedFactor: ThemeScope.colors.dark ? (root.primary ? 0.5 : 1.0) : 0.4
    readonly property color ink: root.primary ? ThemeScope.colors.onPrimary
                                              : (root.destructive ? ThemeScope.colors.destructive : ThemeScope.colors.onSurface)

    kind: KitButton.Filled
    minimumHeight: 48
    radius: 1000
    leftInset: 16
    rightInset: 16
    backgroundColor: root.primary && root.enabled ? ThemeScope.colors.primary : root.base
    foregroundColor: root.ink
    overlayColor: root.ink
    pressedOpacity: root.pressedFactor
    ringInside: !root.primary
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font: root.primary ? root.ThemeScope.fonts.font(7, true) : root.ThemeScope.fonts.weighted(7, 500)
        color: root.foreground
    }
}
