// The kit's one-line search input: a magnifier, the text (at most 256
// characters as the user sees them; a longer paste is cut at a character
// boundary) and a clear button while there is text. Every change is
// reported at once through `edited`; there is no submit. Its owner keeps
// the text (`text`) and styles the pill around it. `decorated: false`
// leaves out the magnifier and the clear button (the bar's search title).
// The field asks an on-screen keyboard for its search key; the clear button
// carries its tooltip.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property string text: ""
    property bool decorated: true
    // What the empty field shows.
    property string hintText: UiLocalizations.search
    property real horizontalPadding: 12
    readonly property alias input: input
    signal edited(string text)

    function focusAndSelect() {
        input.forceActiveFocus();
        input.selectAll();
    }

    implicitHeight: 48
    implicitWidth: 240

    onTextChanged: {
        if (input.text !== root.text) {
            input.text = root.text;
            input.kept = root.text;
        }
    }

    GlyphIcon {
        id: magnifier
        visible: root.decorated
        x: root.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        glyph: "barSearch"
        size: 20
        color: ThemeScope.colors.onSurfaceVariant
    }

    TextInput {
        id: input
        objectName: "searchInput"
        property string kept: ""
        x: root.decorated ? magnifier.x + magnifier.width + 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, (root.decorated ? clearButton.x - 4 : root.width) - x)
        font: ThemeScope.fonts.font(7)
        color: ThemeScope.colors.onSurface
        selectionColor: ThemeScope.colors.primary
        selectedTextColor: ThemeScope.colors.onPrimary
        selectByMouse: true
        clip: true
        // A Tab stop, read by what the empty field asks for.
        activeFocusOnTab: true
        Accessible.name: root.hintText
        // An on-screen keyboard shows its search key. Qt 6.4's qmllint does
        // not know the enter key's type.
        // qmllint disable
        EnterKey.type: Qt.EnterKeySearch
        // qmllint enable
        Component.onCompleted: {
            input.text = root.text;
            input.kept = root.text;
        }
        onTextEdited: {
            const cut = TextLimits.limit(input.kept, input.text, 256);
            if (cut !== input.text)
                input.text = cut;
            input.kept = input.text;
            root.edited(input.text);
        }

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

    KitButton {
        id: clearButton
        objectName: "searchClear"
        kind: KitButton.Icon
        visible: root.decorated && input.text !== ""
        width: 36
        height: 36
        x: root.width - width - 6
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: UiLocalizations.clearSearch
        onClicked: {
            input.text = "";
            input.kept = "";
            root.edited("");
        }
        contentItem: GlyphIcon {
            glyph: "barClear"
            size: 20
            color: clearButton.iconColor
        }
        ButtonTooltip {
            objectName: "searchClearTooltip"
            button: clearButton
            text: UiLocalizations.clearSearch
        }
    }
}
