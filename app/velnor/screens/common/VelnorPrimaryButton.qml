// The emphasised pill of the account and store screens: 48 high, the
// brand's diagonal blue and a white label, or a white loading ring while busy (no press
// then). Without `enabled` it is the kit's plain disabled look.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property string text: ""
    property bool busy: false
    property real labelSize: 20
    readonly property bool live: root.enabled || root.busy
    // The kit button itself (what takes the focus).
    readonly property KitButton button: button
    // The width of the label as drawn (its font, text size and language):
    // what a button sized to its text measures.
    readonly property real labelWidth: label.implicitWidth
    signal clicked()

    implicitWidth: Math.max(120, button.implicitWidth + 48)
    implicitHeight: 48

    VelnorGradient {
        id: fill
        objectName: "primaryButtonFill"
        anchors.fill: parent
        radius: height / 2
        visible: root.live
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        visible: !root.live
        color: ThemeScope.colors.onSurface
        opacity: 0.12
    }
    KitButton {
        id: button
        objectName: "primaryButton"
        anchors.fill: parent
        kind: KitButton.Text
        radius: 1000
        // The whole pill is the button. Its focus ring stands off the pill
        // (inside, no one colour stands out from the whole run of the
        // gradient), in the theme's ring colour moved in tone until it stands
        // out from the page around it and from the pill beside it.
        fillContent: true
        ringOutside: true
        ringBeside: [fill.from, fill.to]
        text: root.busy ? "" : root.text
        enabled: root.enabled && !root.busy
        keepEnabledColors: root.busy
        foregroundColor: root.live ? "white" : ThemeScope.colors.onSurfaceVariant
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.text
        contentItem: Item {
            implicitWidth: label.implicitWidth
            implicitHeight: label.implicitHeight
            Text {
                id: label
                anchors.centerIn: parent
                visible: !root.busy
                text: root.text
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(7, true)
                color: root.live ? "white" : ThemeScope.colors.onSurfaceVariant
            }
            CommonCircleLoading {
                anchors.centerIn: parent
                visible: root.busy
                side: root.labelSize
                color: "white"
            }
        }
    }
}
