// A form sheet in the wide layout: a card centred over the dimmed page,
// as high as its form.
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 520

    Component {
        id: formContent
        GalleryFormContent {}
    }

    Item {
        x: 12; y: 18
        width: 576
        height: 480
        clip: true
        ViewScope {
            anchors.fill: parent
            isMobile: false
            viewWidth: width
            viewHeight: height
            Navigator {
                anchors.fill: parent
                GalleryPageBeneath { id: beneath; title: "Form sheet" }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: ThemeScope.colors.outlineVariant
        }
        Component.onCompleted: Sheets.showFormSheet(beneath, formContent)
    }
}
