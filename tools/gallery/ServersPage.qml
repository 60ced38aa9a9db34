// The server list on fixed state: two groups as chips, the saved choice
// marked, latencies of every colour (fast, slow, too slow, timed out, none),
// a url-test and a fallback group as members, and names with flags, CJK
// text and one cut with an ellipsis.
import QtQuick
import Velnor.Ui
import Velnor.Home

Item {
    implicitHeight: 18 + 900

    GalleryPhone {
        x: 20; y: 18
        width: 560
        height: 900
        VelnorServersView {}
    }
}
