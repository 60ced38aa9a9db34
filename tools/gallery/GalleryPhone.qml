// A framed window of the account gallery pages: a navigator (the root one
// when `rootNavigator`) of the given size holding the page, in the mobile
// or the wide layout.
import QtQuick
import Velnor.Ui

Item {
    id: phone
    property bool mobile: true
    property bool rootNavigator: false
    default property alias page: navigator.data
    readonly property Navigator navigator: navigator
    width: 420
    height: 860

    Item {
        anchors.fill: parent
        clip: true
        ViewScope {
            anchors.fill: parent
            isMobile: phone.mobile
            viewWidth: width
            viewHeight: height
            Navigator {
                id: navigator
                anchors.fill: parent
                root: phone.rootNavigator
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: ThemeScope.colors.outlineVariant
    }
}
