// A selectable card: a filled button in the raised surface colour (error
// colours with `danger`) whose content sees the card's depth. `inert`
// draws it as enabled but takes no press; the focus ring shows inside the
// edge only after keyboard navigation (standing off the edge, outside it,
// with `ringStandsOff`: a card whose edge carries a meaning of its own, a
// selected card's outline); `animateEnter` fades and scales the card in
// when it is first shown.
import QtQuick
import Velnor.Ui

EntranceBox {
    id: root
    property bool inert: false
    property bool selected: false
    property bool danger: false
    property bool animateEnter: false
    property real radius: 16
    // The bottom corners' radius when it differs (below 0: the radius).
    property real bottomRadius: -1
    property real leftInset: 0
    property real topInset: 0
    property real rightInset: 0
    property real bottomInset: 0
    // How far the card runs on under a clip above and below it (a row's
    // card): the focus ring keeps to the part that shows.
    // What assistive technology reads for the card's button (a row's title
    // and subtitle).
    property string accessibleName: ""
    property string accessibleDescription: ""
    property real ringTopCut: 0
    property real ringBottomCut: 0
    // A band along the inside of the card's own edge (none at width 0).
    property color outlineColor: "transparent"
    property real outlineWidth: 0
    // The focus ring outside the edge, apart from the outline; the content
    // is then clipped by itself, so that the ring outside shows.
    property bool ringStandsOff: false
    default property alias content: scope.data
    readonly property KitButton button: button
    readonly property int level: root.SurfaceScope.raisedLevel
    signal clicked()

    kind: EntranceBox.FadeScale
    animate: root.animateEnter
    skipWhileArriving: false
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    KitButton {
        id: button
        width: root.width
        height: root.height
        kind: KitButton.Filled
        enabled: !root.inert
        keepEnabledColors: root.inert
        selected: root.selected
        radius: root.radius
        bottomRadius: root.bottomRadius
        leftInset: root.leftInset
        topInset: root.topInset
        rightInset: root.rightInset
        bottomInset: root.bottomInset
        iconSizeOverride: 20
        ringInside: !root.ringStandsOff
        ringOutside: root.ringStandsOff
        // Standing off the card, the ring stands out from the card it
        // surrounds as well as from the page around it.
        ringBeside: root.ringStandsOff ? [button.levelColor] : []
        ringTopCut: root.ringTopCut
        ringBottomCut: root.ringBottomCut
        outlineColor: root.outlineColor
        outlineWidth: root.outlineWidth
        fillContent: true
        clip: !root.ringStandsOff
        readonly property var colors: root.ThemeScope.colors
        readonly property color levelColor: colors.levels[root.level]
        backgroundColor: root.danger ? colors.errorContainer : levelColor
        foregroundColor: root.danger ? colors.onErrorContainer : colors.onSurfaceVariant
        iconColorOverride: root.danger ? colors.onErrorContainer : colors.primary
        focusRingColor: root.danger ? colors.error : colors.primary
        onClicked: root.clicked()
        // A card that takes no press is no button: assistive technology
        // reads it as a group by its name, or passes over it to its content
        // when it has none.
        Accessible.role: root.inert ? Accessible.Grouping : Accessible.Button
        Accessible.ignored: root.inert && root.accessibleName === ""
        Accessible.name: root.accessibleName
        Accessible.description: root.accessibleDescription
        Accessible.selectable: true
        Accessible.selected: root.selected

        contentItem: SurfaceScope {
            id: scope
            level: root.level
            clip: root.ringStandsOff
            // The card's natural size follows its first child.
            implicitWidth: scope.children.length > 0 ? scope.children[0].implicitWidth : 0
            implicitHeight: scope.children.length > 0 ? scope.children[0].implicitHeight : 0
        }
    }
}
