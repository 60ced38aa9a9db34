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
                property PageResult handle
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
                // Once the sheet has been laid out, a step up to its upper stop.
                PauseAnimation {
                    id: step
                    duration: 120
                    onFinished: (phone.handle.route as SnapSheetRoute).model.settleTowards(1)
                }
                Component.onCompleted: {
                    phone.handle = Sheets.showSheet(beneath, sheetContent);
                    if (phone.modelData)
                        step.start();
                }
            }
        }
    }
}
