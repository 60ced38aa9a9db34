// Two texts of one line, the first at the start and the second at the end
// (a label and its amount, the used traffic and the validity). When they do
// not fit side by side at the width and text size of the moment, the second
// goes below the first; a text wider than the whole line wraps. Neither is
// ever cut: a figure cut short reads as another figure.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property string leading: ""
    property string trailing: ""
    property font leadingFont: ThemeScope.fonts.font(11)
    property font trailingFont: ThemeScope.fonts.font(11)
    property color leadingColor: ThemeScope.colors.onSurfaceVariant
    property color trailingColor: ThemeScope.colors.onSurfaceVariant
    property string leadingName: ""
    property string trailingName: ""
    // The room between the two texts on one line, and between the lines
    // when they stack.
    property real gap: 12
    property real lineGap: 2
    readonly property bool stacked: root.trailing !== ""
                                    && first.implicitWidth + root.gap + second.implicitWidth > root.width

    implicitHeight: root.stacked ? first.height + root.lineGap + second.height
                                 : Math.max(first.height, second.visible ? second.height : 0)

    Text {
        id: first
        objectName: root.leadingName
        width: root.stacked ? root.width : Math.min(first.implicitWidth, root.width)
        text: root.leading
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: root.leadingFont
        color: root.leadingColor
    }
    Text {
        id: second
        objectName: root.trailingName
        visible: root.trailing !== ""
        x: root.stacked ? 0 : root.width - second.width
        y: root.stacked ? first.height + root.lineGap : 0
        width: root.stacked ? root.width : second.implicitWidth
        text: root.trailing
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: root.trailingFont
        color: root.trailingColor
    }
}
