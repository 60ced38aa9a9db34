// A label and its amount on one line, the amount at the end; the amount
// goes below the label when the two do not fit side by side.
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorTextPair {
    id: root
    property string label: ""
    property string amount: ""

    leading: root.label
    trailing: root.amount
    leadingFont: ThemeScope.fonts.font(10)
    trailingFont: ThemeScope.fonts.font(10, true)
    trailingColor: ThemeScope.colors.onSurface
}
