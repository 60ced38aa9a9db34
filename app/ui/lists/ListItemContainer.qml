// The open form of a ListItem in the mobile layout: the row is the closed
// state of a container transform that opens into the row's page; the
// page's result reaches the row's `changed` when it closes.
import QtQuick
import Velnor.Ui

OpenContainer {
    id: root
    // The ListItem this row shows (a var: the two types refer to each other).
    property var owner: null
    property Component decoratedRow: ListItemDecorated {}
    property Component plainRow: ListItemPlain {}
    openComponent: root.owner ? root.owner.page : null
    onClosed: result => {
        if (root.owner)
            root.owner.changed(result);
    }

    Loader {
        id: closed
        width: root.width
        sourceComponent: root.owner && root.owner.inSection ? root.decoratedRow : root.plainRow
        onLoaded: {
            const decorated = closed.item as ListItemDecorated;
            if (decorated)
                decorated.owner = root.owner;
            const plain = closed.item as ListItemPlain;
            if (plain)
                plain.owner = root.owner;
        }
    }
}
