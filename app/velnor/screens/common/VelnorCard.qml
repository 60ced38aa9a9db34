// A card of the account and store screens: the kit's card on the raised
// surface of its place, its content in a column inside `padding`; pressable
// only with `tappable`, outlined in the primary colour when selected (with
// `ringStandsOff` its focus ring stands off the card, apart from that
// outline). A pressable card is one button to assistive technology, read by
// `accessibleName` (and `accessibleDescription`), selected when it is.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property real padding: 16
    property real radius: 20
    property real spacing: 12
    property bool selected: false
    property bool tappable: false
    property bool ringStandsOff: false
    property string accessibleName: ""
    property string accessibleDescription: ""
    default property alias content: inner.data
    signal tapped()

    implicitWidth: inner.implicitWidth + 2 * root.padding
    implicitHeight: inner.implicitHeight + 2 * root.padding

    CommonCard {
        id: card
        anchors.fill: parent
        radius: root.radius
        inert: !root.tappable
        selected: root.selected
        ringStandsOff: root.ringStandsOff
        // The selected card's outline follows the card's own corners.
        outlineColor: ThemeScope.colors.primary
        outlineWidth: root.selected ? 1.6 : 0
        accessibleName: root.accessibleName
        accessibleDescription: root.accessibleDescription
        onClicked: root.tapped()
        Item {}
    }
    SurfaceScope {
        anchors.fill: parent
        level: card.level
        Column {
            id: inner
            x: root.padding
            y: root.padding
            width: root.width - 2 * root.padding
            spacing: root.spacing
        }
    }
}
