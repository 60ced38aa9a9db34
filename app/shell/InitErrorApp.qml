// The app that replaces the application root after a failed start: the
// theme seeded from the default colour for the system's brightness, and the
// error screen as the page of a navigator, over which the clear-data
// question opens as the kit's dialog (Escape closes it). It reads no
// settings.
import QtQuick
import Velnor.Ui
import Velnor.Shell

ThemeScope {
    id: root
    required property InitErrorScreenModel model

    seedColor: "#1f5eff"
    dark: root.model.dark

    Navigator {
        id: navigator
        objectName: "errorNavigator"
        anchors.fill: parent
        Keys.onEscapePressed: navigator.maybePop()

        InitErrorScreen {
            model: root.model
        }
    }
}
