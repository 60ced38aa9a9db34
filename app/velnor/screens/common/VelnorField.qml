// A labelled single-line field of the account forms: the label above the
// kit's text field; `secret` hides the text behind the show/hide button.
import QtQuick
import Velnor.Ui
import Velnor.Account

Column {
    id: root
    property string label: ""
    property alias text: field.text
    property alias secret: field.secret
    property alias suffixItem: field.suffixItem
    property alias input: field.input
    // The keyboard the field asks for (see KitTextField).
    property alias keyboardType: field.keyboardType
    // The on-screen keyboard's Return key, and whether a long text wraps.
    property alias enterKeyType: field.enterKeyType
    property alias wrap: field.wrap
    // The field takes the focus of its sheet as it opens.
    property alias autofocus: field.autofocus
    property string hintText: ""
    signal edited()
    signal submitted()

    spacing: 6

    Text {
        x: 4
        width: root.width - 8
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: ThemeScope.fonts.font(11)
        color: ThemeScope.colors.onSurfaceVariant
    }
    KitTextField {
        id: field
        width: root.width
        hintText: root.hintText
        // The account screens draw the state: crossed out while hidden.
        hiddenGlyph: "eyeOff"
        shownGlyph: "eye"
        fillColor: VelnorWell.fill(ThemeScope.colors, root.SurfaceScope.raisedLevel)
        // The input is read by the label drawn above it.
        accessibleName: root.label
        onEdited: root.edited()
        onSubmitted: root.submitted()
    }
}
