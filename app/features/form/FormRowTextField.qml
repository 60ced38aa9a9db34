// The borderless field of a form row: the text and the hint aligned to the
// end, one line, moved 3 toward the end. `maxLength` counts characters as
// the user sees them. The text is never rich text. `textInputAction` names
// the on-screen keyboard's action key ("next" or "done"; its own default
// otherwise); `autocorrect` off asks the keyboard for no predictions.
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
    property string textInputAction: ""
    property bool autocorrect: true
    // What assistive technology calls the field: its row's title (set by FormRow).
    property string accessibleName: ""
    signal edited()
    signal submitted()

    implicitWidth: 160
    implicitHeight: 48
    onKeyboardTypeChanged: root.applyHints()
    onAutocorrectChanged: root.applyHints()

    function applyHints() {
        TextLimits.applyInputHints(input, false, root.keyboardType, root.autocorrect);
    }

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
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName !== "" ? root.accessibleName : root.hintText
        // Qt 6.4's qmllint does not know the enter key's type.
        // qmllint disable
        EnterKey.type: root.textInputAction === "next" ? Qt.EnterKeyNext
                     : root.textInputAction === "done" ? Qt.EnterKeyDone : Qt.EnterKeyDefault
        // qmllint enable
        Component.onCompleted: root.applyHints()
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
