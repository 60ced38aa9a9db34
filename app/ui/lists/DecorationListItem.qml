// A row of a card section: a pressable card whose corners follow the row's
// place in its section (24 on the section's outer edges, square inside),
// with the list tile inside and the hairline to the next row drawn over it.
// The last row of a section draws no line; a row outside any section has
// square corners and draws its line. In a sortable list the trailing item
// morphs into the drag handle in sort mode, the card stops taking presses
// (keeping its look) and the leading item takes no pointer input; the
// row being dragged rounds all its corners as it is lifted (24 times the
// lift) and draws no line.
//
//   DecorationListItem { title: "Port"; subtitle: "7890"; onClicked: edit() }
import QtQuick
import Velnor.Ui

ListRowSeparator {
    id: root
    property string title: ""
    property string subtitle: ""
    property Item leadingItem: null
    property Item trailingItem: null
    // Absent (undefined): not selectable.
    property var selected: undefined
    property real gap: 16
    // Between the texts and the trailing item.
    property real trailingGap: 8
    // The width kept for the trailing item (negative: its implicit width).
    property real trailingExtent: -1
    property real leftPadding: 16
    property real rightPadding: 16
    property real minVerticalPadding: 10
    property bool error: false
    // Whether the row takes presses (the press callback is given).
    property bool pressable: true
    // The texts as the kit's labels with tooltip (see ListTile).
    property bool titleTooltip: false
    property int titleMaxLines: 2
    property bool subtitleTooltip: false
    // The title's colour: the card's content colour unless a row gives its own.
    property color titleColor: root.error ? card.ThemeScope.colors.onErrorContainer : card.ThemeScope.colors.onSurface
    // What assistive technology reads the row's button by: its texts, or
    // what a row that draws its texts itself gives instead.
    property string accessibleName: root.title
    property string accessibleDescription: root.subtitle
    readonly property int position: root.ItemPosition.position
    readonly property bool inSection: root.position !== ItemPosition.None
    readonly property bool roundTop: root.ItemPosition.roundsTop
    readonly property bool roundBottom: root.ItemPosition.roundsBottom
    // The lifted row is clipped to corners of 24 times its lift: the card's
    // own corners round as far as that, and no further in.
    readonly property real liftRadius: root.dragged ? 24 * root.liftProgress : 0
    readonly property bool sortable: root.SortableItem.present
    readonly property bool sorting: root.SortableItem.isSorting
    readonly property alias card: card
    readonly property alias tile: tile
    // The title's width on one line.
    readonly property real titleImplicitWidth: tile.titleImplicitWidth
    signal clicked()

    implicitHeight: tile.implicitHeight
    implicitWidth: tile.implicitWidth
    separated: !root.dragged && !root.ItemPosition.roundsBottom
    emphasized: root.error
    interactionStates: card.button
    rightToLeft: root.LayoutMirroring.enabled

    // A square bottom end in a section reaches one pixel into the next row,
    // which is drawn over it: at a fractional position the two rows' clips
    // would otherwise round apart and leave a seam of the page between them.
    Item {
        id: clipBox
        z: -1
        clip: true
        width: root.width
        height: root.height + (card.extendBottom > 0 ? 1 : 0)

        CommonCard {
            id: card
            objectName: "rowCard"
            // Square ends of a row in a section run on under the clip, past
            // their corners; a lifted row draws each end's corners itself.
            readonly property real extendTop: root.inSection && !root.roundTop && !root.dragged ? 24 : 0
            readonly property real extendBottom: root.inSection && !root.roundBottom && !root.dragged ? 24 : 0
            y: -extendTop
            width: clipBox.width
            height: root.height + extendTop + extendBottom
            radius: !root.dragged ? (root.inSection ? 24 : 0) : (root.roundTop ? 24 : root.liftRadius)
            bottomRadius: !root.dragged ? -1 : (root.roundBottom ? 24 : root.liftRadius)
            ringTopCut: card.extendTop
            ringBottomCut: card.extendBottom
            danger: root.error
            selected: root.selected === true
            accessibleName: root.accessibleName
            accessibleDescription: root.accessibleDescription
            // A dragged row stays enabled: disabling the card that holds the
            // press of a press-and-hold would drop the press the drag goes on with.
            inert: root.sorting || !root.pressable
            onClicked: {
                if (!root.dragged)
                    root.clicked();
            }

            Item {
                implicitHeight: tile.implicitHeight
                ListTile {
                    id: tile
                    y: card.extendTop
                    width: clipBox.width
                    height: root.height
                    title: root.title
                    subtitle: root.subtitle
                    leadingItem: root.leadingItem
                    trailingSpace: trailHolder.width
                    leftPadding: root.leftPadding
                    rightPadding: root.rightPadding
                    gap: root.gap
                    trailingGap: root.trailingGap
                    minVerticalPadding: root.minVerticalPadding
                    leadingInteractive: !root.sorting
                    titleTooltip: root.titleTooltip
                    titleMaxLines: root.titleMaxLines
                    subtitleTooltip: root.subtitleTooltip
                    titleColor: root.titleColor
                    subtitleColor: root.error ? card.ThemeScope.colors.onErrorContainer : card.ThemeScope.colors.onSurfaceVariant
                }
            }
        }
    }

    // The trailing item stands over the card, not in it: it keeps taking
    // input while the card takes none (the handle in sort mode).
    readonly property Item shownTrailing: root.sortable ? root.sortSlot : root.trailingItem
    function adoptTrailing() {
        if (root.shownTrailing) {
            root.shownTrailing.parent = trailHolder;
            root.shownTrailing.anchors.verticalCenter = trailHolder.verticalCenter;
            root.shownTrailing.anchors.right = trailHolder.right;
        }
    }
    onShownTrailingChanged: root.adoptTrailing()
    Component.onCompleted: root.adoptTrailing()

    Item {
        id: trailHolder
        objectName: "trailingHolder"
        x: root.LayoutMirroring.enabled ? root.rightPadding : root.width - root.rightPadding - width
        width: !root.shownTrailing ? 0 : root.trailingExtent >= 0 && root.shownTrailing === root.trailingItem
                                         ? root.trailingExtent : root.shownTrailing.implicitWidth
        height: root.height
    }

    // The morphing slot of a sortable row (made for every row, used in a
    // sortable list only).
    property SortableSlot sortSlot: SortableSlot {
        objectName: "sortableSlot"
        sorting: root.sorting
        rightToLeft: root.LayoutMirroring.enabled
        trailing: root.sortable ? root.trailingItem : null
        handle: SortHandle {
            objectName: "sortHandle"
            index: root.SortableItem.index
        }
    }
}
