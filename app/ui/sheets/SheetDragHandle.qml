// The drag handle of a bottom sheet's bar: a small pill centred 6 px below
// the top.
import QtQuick
import Velnor.Ui

Item {
    implicitWidth: 28
    implicitHeight: 10

    Surface {
        x: Math.round((parent.width - width) / 2)
        y: 6
        width: 28
        height: 4
        radius: 2
        color: ThemeScope.colors.onSurfaceVariant
    }
}
