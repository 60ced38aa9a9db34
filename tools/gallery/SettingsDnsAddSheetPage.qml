// The DNS page's add sheet over the empty page in the wide layout: every
// offered key under its section title, the filter mode's explanation as its
// second line, and the search offered for ten candidates.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 18 + 760 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 576
        height: 760
        mobile: false
        DnsView {
            id: dns
            Component.onCompleted: dns.openAddSheet()
        }
    }
}
