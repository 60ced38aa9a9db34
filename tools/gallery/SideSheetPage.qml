// A side sheet in the wide layout: the panel at its width rule, flush with
// the right edge, over the dimmed page.
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 560

    Component {
        id: sheetContent
        GallerySheetList { dragHandle: false }
    }

    Item {
        id: desk
        x: 12; y: 18
        width: 576
        height: 520
        clip: true
        ViewScope {
            anchors.fill: parent
            isMobile: false
            viewWidth: width
            viewHeight: height
            Navigator {
                anchors.fill: parent
                GalleryPageBeneath { id: beneath; title: "Side sheet" }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: ThemeScope.colors.outlineVariant
        }
        Component.onCompleted: Sheets.showSheet(beneath, sheetContent)
    }
}
