// A pill-shaped button filled with the raised surface colour, an optional
// glyph before its label, with the elastic press as its press feedback.
// `interactive: false` stands for a button without a handler: the label
// shows in the disabled colour, the press still swells.
import QtQuick
import Velnor.Ui

ElasticButton {
    id: root
    property int size: TonalButtonTheme.Section
    property string glyph: ""
    property string text: ""
    property bool interactive: true
    readonly property KitButton button: button
    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    activeFocusOnTab: false

    Surface {
        anchors.fill: parent
        level: -1
        radius: 1000
    }

    TonalButtonTheme {
        anchors.fill: parent
        sharedPane: true
        useGlass: false
        size: root.size

        KitButton {
            id: button
            anchors.fill: parent
            kind: KitButton.Filled
            text: root.text
            enabled: root.interactive
            onClicked: root.clicked()
            Accessible.role: Accessible.Button
            Accessible.name: root.text
            contentItem: ButtonLabel {
                button: button
                glyph: root.glyph
            }
        }
    }
}
