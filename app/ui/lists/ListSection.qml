// A section: the header (with `title`), the rows as one card, the footer
// (with `footer`); header and footer show only while there are rows. Each
// row learns its place from the section column.
//
//   ListSection { title: "Network"; footer: "Applies after a restart."
//       ListItem { form: ListItem.Toggle; title: "IPv6"; value: ipv6 } }
import QtQuick
import Velnor.Ui

Column {
    id: root
    property string title: ""
    property string footer: ""
    default property alias rows: column.data
    readonly property alias column: column

    ListHeader {
        objectName: "sectionHeader"
        width: root.width
        visible: column.rowCount > 0 && root.title !== ""
        title: root.title
    }
    SectionColumn {
        id: column
        width: root.width
        height: implicitHeight
    }
    ListFooter {
        objectName: "sectionFooter"
        width: root.width
        visible: column.rowCount > 0 && root.footer !== ""
        text: root.footer
    }
}
