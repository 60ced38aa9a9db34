// Bottom sheets in four phones: at the lower stop with a docked pill, and
// stepped up to the upper stop; above with the raised pill (glass off),
// below with a glass pill (glass on); the page beneath covered by the scrim.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 18 + 2 * 440 + 16

    Component {
        id: plainContent
        GallerySheetList {}
    }
    Component {
        id: glassContent
        GallerySheetList { glass: true }
    }

    Grid {
        x: 12; y: 18
        columns: 2
        spacing: 16
        Repeater {
            // [upper stop, glass]
            model: [[false, false], [true, false], [false, true], [true, true]]
            delegate: Item {
                id: phone
                required property var modelData
                readonly property bool upper: modelData[0]
                readonly property bool glass: modelData[1]
                property PageResult handle
                width: 280
                height: 440
                clip: true

                ViewScope {
                    anchors.fill: parent
                    isMobile: true
                    viewWidth: width
                    viewHeight: height
                    Navigator {
                        anchors.fill: parent
                        GalleryPageBeneath {
                            id: beneath
                            title: (phone.upper ? "Upper stop" : "Lower stop") + (phone.glass ? " · glass on" : " · glass off")
                        }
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
                    phone.handle = Sheets.showSheet(beneath, phone.glass ? glassContent : plainContent);
                    if (phone.upper)
                        step.start();
                }
            }
        }
    }
}
