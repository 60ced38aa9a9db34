// The app that replaces the application root after a failed start: the
// theme seeded from the default colour for the system's brightness, and the
// error screen. It reads no settings.
import QtQuick
import Velnor.Ui
import Velnor.Shell

ThemeScope {
    id: root
    required property InitErrorScreenModel model

    seedColor: "#1f5eff"
    dark: root.model.dark

    InitErrorScreen {
        anchors.fill: parent
        model: root.model
    }
}
