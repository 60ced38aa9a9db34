// The added rules page on the gallery's rules: every colour of the target
// column, a proxy group as a target and a sub-rule in the error style with
// their info buttons, Chinese, emoji and a payload cut with an ellipsis.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 760

    AddedRulesView {
        anchors.fill: parent
    }
}
