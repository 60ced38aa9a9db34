// The kit's text field in the filled look of form dialogs
// (FilledInputTheme: no outline while idle, a 2-wide outline in the
// primary colour while focused, the error colour with an error), a hint while empty, an optional suffix and
// the error under the field. `maxLength` counts characters as the user
// sees them, so a cut never splits one. `secret` hides the text, keeps it
// out of the input method's prediction and learning, and refuses copy and
// cut; the text is never logged. A secret field has a show/hide button.
import QtQuick
import Velnor.Ui

Column {
    id: root
    property alias text: input.text
    property alias input: input
    property string hintText: ""
    // What assistive technology reads the input by: its label, else the hint.
    property string accessibleName: root.hintText
    property string suffixText: ""
    property string errorText: ""
    property int maxLength: -1
    // What each edit goes through before `maxLength` cuts it: input
    // formatters (TextLimits.lengthLimit, TextLimits.singleLine) or
    // functions (oldText, newText) -> the text to keep.
    property var inputFormatters: []
    property bool secret: false
    // The keyboard the field asks for (TextLimits.applyInputHints): "number",
    // "email", "text", "multiline"; URL-like text when empty.
    property string keyboardType: ""
    // The key an on-screen keyboard shows for Return (Qt.EnterKeyNext, …).
    // Qt 6.4's qmllint does not know the enter key's types.
    // qmllint disable
    property int enterKeyType: Qt.EnterKeyDefault
    // qmllint enable
    // Off: a long text scrolls along one line instead of wrapping.
    property bool wrap: true
    property bool obscured: root.secret
    // The field takes the focus of its dialog or sheet as it opens.
    property bool autofocus: false
    // The show/hide button's glyph while the text is hidden and while it
    // shows: the open eye offers to show it, the crossed-out eye to hide it.
    property string hiddenGlyph: "eye"
    property string shownGlyph: "eyeOff"
    // The level above the dialog surface (block in dark, card in light).
    property color fillColor: ThemeScope.colors.levels[ThemeScope.colors.dark ? 3 : 2]
    property real radius: 24
    property Item suffixItem: root.secret ? toggleButton : null
    signal submitted()
    signal edited()

    spacing: 4

    FilledInputTheme {
        id: field
        width: root.width
        height: Math.max(48, input.implicitHeight + 2 * field.verticalPadding)
        radius: root.radius
        fillColor: root.fillColor
        focused: input.activeFocus
        error: root.errorText !== ""

        TextInput {
            id: input
            x: field.horizontalPadding
            y: field.verticalPadding
            width: parent.width - 2 * field.horizontalPadding - suffix.width - (root.suffixItem ? root.suffixItem.width + 4 : 0)
            font: ThemeScope.fonts.font(7)
            color: ThemeScope.colors.onSurface
            selectionColor: ThemeScope.colors.primary
            selectedTextColor: ThemeScope.colors.onPrimary
            clip: true
            // A Tab stop before its trailing buttons, as it is read.
            activeFocusOnTab: true
            focus: root.autofocus
            Accessible.name: root.accessibleName
            echoMode: root.obscured ? TextInput.Password : TextInput.Normal
            wrapMode: root.obscured || !root.wrap ? TextInput.NoWrap : TextInput.WrapAnywhere
            // qmllint disable
            EnterKey.type: root.enterKeyType
            // qmllint enable
            Component.onCompleted: TextLimits.applyInputHints(input, root.secret, root.keyboardType)
            property string kept: ""
            onTextEdited: {
                const cut = TextLimits.format(root.inputFormatters, root.maxLength, input.kept, input.text);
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
                elide: Text.ElideRight
                font: input.font
                color: ThemeScope.colors.onSurfaceVariant
            }
        }
        Text {
            id: suffix
            anchors.right: parent.right
            anchors.rightMargin: 10 + (root.suffixItem ? root.suffixItem.width + 4 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: root.suffixText
            textFormat: Text.PlainText
            font: input.font
            color: ThemeScope.colors.onSurfaceVariant
        }
        Item {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: root.suffixItem ? root.suffixItem.width : 0
            height: root.suffixItem ? root.suffixItem.height : 0
            children: root.suffixItem ? [root.suffixItem] : []
        }
    }

    onSecretChanged: TextLimits.applyInputHints(input, root.secret, root.keyboardType)
    onKeyboardTypeChanged: TextLimits.applyInputHints(input, root.secret, root.keyboardType)

    KitButton {
        id: toggleButton
        visible: root.secret
        // The toolkit's standard icon button: 40 across, a 24 glyph.
        kind: KitButton.Icon
        Accessible.role: Accessible.Button
        Accessible.name: root.obscured ? UiLocalizations.showPassword : UiLocalizations.hidePassword
        onClicked: root.obscured = !root.obscured
        contentItem: GlyphIcon {
            glyph: root.obscured ? root.hiddenGlyph : root.shownGlyph
            size: toggleButton.iconSize
            color: toggleButton.iconColor
        }
        ButtonTooltip {
            objectName: "passwordToggleTooltip"
            button: toggleButton
            text: root.obscured ? UiLocalizations.showPassword : UiLocalizations.hidePassword
        }
    }

    Text {
        x: 10
        width: root.width - 20
        visible: root.errorText !== ""
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.error
    }
}
