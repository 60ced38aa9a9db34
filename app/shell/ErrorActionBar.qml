// The bar at the bottom of the error screen: the page colour across the
// whole width; inside, at most `maxWidth` wide and centred, the buttons
// aligned to the end, wrapping onto further lines aligned to the end.
import QtQuick
import Velnor.Ui
import Velnor.Shell

Rectangle {
    id: root
    property real maxWidth: 720
    default property alias buttons: wrap.data

    color: root.ThemeScope.colors.page
    implicitHeight: wrap.implicitHeight + 24

    EndWrap {
        id: wrap
        objectName: "actionWrap"
        width: Math.min(root.width, root.maxWidth) - 32
        x: (root.width - width) / 2
        y: 12
        height: implicitHeight
        spacing: 8
    }
}
