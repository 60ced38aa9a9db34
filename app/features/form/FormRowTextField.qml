// The borderless field of a form row: the text and the hint aligned to the
// end, one line, moved 3 toward the end. `maxLength` counts characters as
// the user sees them. The text is never rich text.
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    id: root
    property alias text: input.text
    property alias input: input
    property string hintText: ""
    property int maxLength: -1
    // The keyboard the field asks for (KitTextField.keyboardType); the ordinary one by default.
    property string keyboardType: "text"
    property bool autofocus: false
    signal edited()
    signal submitted()

    implicitWidth: 160
    implicitHeight: 48
    onKeyboardTypeChanged: TextLimits.applyInputHints(input, false, root.keyboardType)

    TextInput {
        id: input
        activeFocusOnTab: true
        x: root.LayoutMirroring.enabled ? -3 : 3
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        font: root.ThemeScope.fonts.font(7)
        color: root.ThemeScope.colors.onSurface
        selectionColor: root.ThemeScope.colors.primary
        selectedTextColor: root.ThemeScope.colors.onPrimary
        clip: true
        focus: root.autofocus
        Component.onCompleted: TextLimits.applyInputHints(input, false, root.keyboardType)
        property string kept: ""
        onTextEdited: {
            const cut = TextLimits.limit(input.kept, input.text, root.maxLength);
            if (cut !== input.text)
                input.text = cut;
            input.kept = input.text;
            root.edited();
        }
        onTextChanged: if (!input.activeFocus) input.kept = input.text
        onAccepted: root.submitted()

        Text {
            anchors.fill: parent
            visible: input.text === ""
            text: root.hintText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            font: input.font
            color: root.ThemeScope.colors.outline
        }
    }
}
