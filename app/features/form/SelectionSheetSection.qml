// One section of the selection sheet: its header (when it has a title) and
// its items, which animate in and out and are made only as they come near
// the sheet's view. When every item of the section is leaving, the header
// follows the last of them out.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms

Column {
    id: root
    property SelectionSheetModel sheet: null
    // {title, shown, items, headerLeavesWith}
    property var view: ({})
    property var known: []
    readonly property string leavingWith: root.view.headerLeavesWith ?? ""
    readonly property EntryTransition headerTransition: root.leavingWith !== "" ? entries.transitionOf(root.leavingWith) : null
    readonly property real headerShare: root.headerTransition ? root.headerTransition.value : 1

    visible: root.view.shown === true

    Item {
        objectName: "selectionHeader"
        width: root.width
        height: header.implicitHeight * root.headerShare
        visible: (root.view.title ?? "") !== ""
        clip: true
        opacity: root.headerShare
        ListHeader {
            id: header
            width: root.width
            title: root.view.title ?? ""
        }
    }

    AnimatedEntries {
        id: entries
        width: root.width
        height: implicitHeight
        positioned: true
        // A row is made when it comes near the sheet's view.
        lazy: true
        model: root.view.items ?? []
        delegate: Component {
            DecorationListItem {
                id: row
                required property var modelData
                objectName: "selectionItem_" + row.modelData.key
                // The row's width is the section's, never its texts' own:
                // a wrapping subtitle would otherwise size the row it wraps in.
                width: entries.width
                // The title on one line, the subtitle on two, each whole
                // in its tooltip when cut.
                title: row.modelData.title
                titleMaxLines: 1
                titleTooltip: true
                subtitle: row.modelData.subtitle
                subtitleTooltip: true
                onClicked: {
                    if (root.sheet)
                        root.sheet.select(row.modelData.key);
                }
            }
        }
        // An item whose leave has ended is gone for good.
        onDisplayedChanged: {
            const shown = entries.displayedKeys();
            const gone = root.known.filter(key => shown.indexOf(key) < 0);
            root.known = shown;
            // Told after this change has settled: the sheet's answer changes the model.
            if (gone.length > 0)
                Qt.callLater(() => {
                    for (const key of gone) {
                        if (root.sheet && root.sheet.isLeaving(key))
                            root.sheet.left(key);
                    }
                });
        }
    }
}
