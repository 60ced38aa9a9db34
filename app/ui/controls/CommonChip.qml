// A deletable chip: the label (one line, cut with an ellipsis, shrinking
// first) and a close control that calls `deleted`. The label is painted as
// plain text.
import QtQuick
import Velnor.Ui

Surface {
    id: root
    property string label: ""
    signal deleted()

    readonly property color labelColor: root.ThemeScope.colors.onSurfaceVariant
    level: -1
    radius: 8
    implicitWidth: Math.ceil(8 + text.implicitWidth + 4 + close.implicitWidth + 6)
    implicitHeight: Math.ceil(3 + Math.max(text.implicitHeight, close.implicitHeight) + 3)
    clip: true

    Behavior on implicitWidth {
        enabled: !root.ThemeScope.reduceMotion
        NumberAnimation { duration: 200 }
    }

    EmojiText {
        id: text
        objectName: "chipLabel"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - 8 - 4 - close.width - 6)
        text: root.label
        color: root.labelColor
        font: root.ThemeScope.fonts.font(11, true)
    }

    KitButton {
        id: close
        objectName: "chipClose"
        kind: KitButton.Icon
        x: root.width - 6 - width
        anchors.verticalCenter: parent.verticalCenter
        fixedSide: 18
        radius: 9
        leftInset: 2; topInset: 2; rightInset: 2; bottomInset: 2
        foregroundColor: root.labelColor
        focusColor: Qt.rgba(root.ThemeScope.colors.primary.r, root.ThemeScope.colors.primary.g,
                            root.ThemeScope.colors.primary.b, 0.3)
        onClicked: root.deleted()
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.delete + " " + root.label
        contentItem: GlyphIcon {
            glyph: "close"
            size: 14
            color: close.foreground
        }
    }
}
