// The welcome panel in a screen's place while nobody is signed in. A
// sign-up signs in before its registration sheet has closed: the panel (which
// made the sheet) is kept until then, out of sight.
import QtQuick
import Velnor.Ui
import Velnor.Account

Loader {
    id: root
    objectName: "welcomeLoader"
    property bool signedOut: false
    property bool holding: false

    active: root.signedOut || root.holding
    visible: root.signedOut
    sourceComponent: welcome
    Component { id: welcome; VelnorWelcome {} }

    onLoaded: {
        const panel = root.item as VelnorWelcome;
        panel.holdsSheetChanged.connect(() => root.holding = panel.holdsSheet);
    }
}
