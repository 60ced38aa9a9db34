// The welcome panel while nobody is signed in: a tall window (the header
// stops at 400) and a short one (it keeps 260 and the panel scrolls).
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 880 + 16

    Row {
        x: 12; y: 18
        spacing: 12
        GalleryPhone {
            width: 330
            height: 880
            VelnorWelcome {}
        }
        GalleryPhone {
            width: 234
            height: 520
            VelnorWelcome {}
        }
    }
}
