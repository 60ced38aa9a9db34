// The empty state of a list: the animated illustration, a title, an
// optional explanation and an optional action, entering one after another
// (0, 60, 120 and 120 or 180 ms). Compact (a smaller illustration and gap)
// when the window is less than 560 high. The texts are plain text.
import QtQuick
import Velnor.Ui

Flickable {
    id: root
    property string title: ""
    property string explanation: ""
    property string actionText: ""
    property string actionGlyph: ""
    // The action's tonal size (TonalButtonTheme.Bar, .Section, .Compact).
    property int actionSize: TonalButtonTheme.Section
    property int illustration: EmptyIllustration.Data
    readonly property bool compact: root.ViewScope.viewHeight < 560
    readonly property bool hasExplanation: root.explanation !== ""
    readonly property bool hasAction: root.actionText !== ""
    readonly property var colors: root.ThemeScope.colors
    signal actionClicked()

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    // In a bottom sheet the view scrolls with the sheet (a gesture grows the
    // sheet, then scrolls), also when it shows up after the sheet opened.
    SheetScrollController {
        objectName: "nullStatusScroll"
        flickable: root
    }

    Column {
        id: column
        width: Math.max(0, Math.min(320, root.width - 64))
        x: (root.width - width) / 2
        // A little above the centre: 40 % of the free height goes above.
        y: 24 + Math.max(0, root.height - 48 - implicitHeight) * 0.4

        EntranceBox {
            objectName: "illustrationEntrance"
            delay: 0
            width: column.width
            height: art.height
            EmptyIllustration {
                id: art
                objectName: "illustration"
                x: (column.width - width) / 2
                side: root.compact ? 120 : 160
                width: side
                height: side
                illustration: root.illustration
            }
        }

        Item { objectName: "titleGap"; width: 1; height: root.compact ? 12 : 16 }

        EntranceBox {
            objectName: "titleEntrance"
            delay: 60
            width: column.width
            height: titleText.implicitHeight
            Text {
                id: titleText
                width: column.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: root.ThemeScope.fonts.font(6)
                color: root.colors.onSurface
            }
        }

        Item { visible: root.hasExplanation; width: 1; height: 8 }

        EntranceBox {
            objectName: "explanationEntrance"
            visible: root.hasExplanation
            delay: 120
            width: column.width
            height: explanationText.implicitHeight
            Text {
                id: explanationText
                width: column.width
                text: root.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: root.ThemeScope.fonts.font(9)
                color: root.colors.onSurfaceVariant
            }
        }

        Item { visible: root.hasAction; width: 1; height: 24 }

        EntranceBox {
            objectName: "actionEntrance"
            visible: root.hasAction
            delay: root.hasExplanation ? 180 : 120
            width: column.width
            height: action.implicitHeight
            TonalButton {
                id: action
                x: (column.width - width) / 2
                width: Math.min(implicitWidth, column.width)
                height: implicitHeight
                size: root.actionSize
                text: root.actionText
                glyph: root.actionGlyph
                onClicked: root.actionClicked()
            }
        }
    }
}
