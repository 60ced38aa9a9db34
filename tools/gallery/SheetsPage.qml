// Bottom sheets in two phones: at the lower stop with a docked pill, and
// stepped up to the upper stop; the page beneath covered by the scrim.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 640

    Component {
        id: sheetContent
        GallerySheetList {}
    }

    Row {
        x: 12; y: 18
        spacing: 16
        Repeater {
            model: [false, true]
            delegate: Item {
                id: phone
                required property bool modelData
                width: 280
                height: 600
                clip: true

                ViewScope {
                    anchors.fill: parent
                    isMobile: true
                    viewWidth: width
                    viewHeight: height
                    Navigator {
                        anchors.fill: parent
                        GalleryPageBeneath { id: beneath; title: phone.modelData ? "Upper stop" : "Lower stop" }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: ThemeScope.colors.outlineVariant
                }
                Timer {
                    id: step
                    interval: 120
                    property PageResult handle
                    onTriggered: (step.handle.route as SnapSheetRoute).model.settleTowards(1)
                }
                Component.onCompleted: {
                    step.handle = Sheets.showSheet(beneath, sheetContent);
                    if (phone.modelData)
                        step.start();
                }
            }
        }
    }
}
