// The text of a batch: many lines, at least four high and growing with the
// text, without border or fill, focused when shown, with a hint while
// empty; it asks for the multi-line keyboard (without predictions when
// `autocorrect` is off). The text is plain text.
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    id: root
    property alias text: edit.text
    property alias edit: edit
    property string hintText: ""
    property bool autocorrect: true
    signal edited(string text)

    readonly property real lineHeight: hintMetrics.height
    implicitHeight: Math.max(edit.implicitHeight, root.lineHeight * 4) + 24
    implicitWidth: 200

    // Focused whenever it is shown.
    onVisibleChanged: if (root.visible) edit.forceActiveFocus()
    Component.onCompleted: {
        root.applyHints();
        if (root.visible)
            edit.forceActiveFocus();
    }
    onAutocorrectChanged: root.applyHints()

    function applyHints() {
        TextLimits.applyInputHints(edit, false, "multiline", root.autocorrect);
    }

    FontMetrics {
        id: hintMetrics
        font: edit.font
    }

    TextEdit {
        id: edit
        activeFocusOnTab: true
        objectName: "batchEdit"
        x: 16
        y: 12
        width: root.width - 32
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font: root.ThemeScope.fonts.font(7)
        color: root.ThemeScope.colors.onSurface
        selectionColor: root.ThemeScope.colors.primary
        selectedTextColor: root.ThemeScope.colors.onPrimary
        onTextChanged: root.edited(edit.text)

        Text {
            width: parent.width
            visible: edit.text === ""
            text: root.hintText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: edit.font
            color: root.ThemeScope.colors.outline
        }
    }
}
