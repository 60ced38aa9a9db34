// The animated counterpart of ListSection: rows of `model` come and go with
// the entry transitions and keep their card corners while they do; header
// and footer show only while the model has rows.
//
//   AnimatedSection { title: "Rules"; model: rules; delegate: Component { ListItem { ... } } }
import QtQuick
import Velnor.Ui

Column {
    id: root
    property string title: ""
    property string footer: ""
    property alias model: entries.model
    property alias delegate: entries.delegate
    readonly property alias entries: entries

    ListHeader {
        objectName: "sectionHeader"
        width: root.width
        visible: entries.model.length > 0 && root.title !== ""
        title: root.title
    }
    AnimatedEntries {
        id: entries
        width: root.width
        height: implicitHeight
        positioned: true
    }
    ListFooter {
        objectName: "sectionFooter"
        width: root.width
        visible: entries.model.length > 0 && root.footer !== ""
        text: root.footer
    }
}
