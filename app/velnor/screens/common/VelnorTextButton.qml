// The kit's text button with a one-line label; `danger` draws it in the
// error colour.
import QtQuick
import Velnor.Ui
import Velnor.Account

KitButton {
    id: root
    property bool danger: false
    property color labelColor: root.danger ? ThemeScope.colors.error : ThemeScope.colors.primary

    kind: KitButton.Text
    implicitHeight: 40
    foregroundColor: root.labelColor
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    contentItem: ButtonLabel {
        button: root
    }
}
