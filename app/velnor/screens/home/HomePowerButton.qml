// The power button of the home view in a 230-pixel square: two pulse rings
// breathing half a period apart while running or busy, a 150-pixel disc (a
// primary gradient while running, the card surface with a primary rim while
// stopped, its look changing over 300 ms), and a bolt, or a spinner while busy.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Home

Item {
    id: button
    property bool running: false
    property bool busy: false
    property real pulse: 0
    // What the button does now ("Connect", "Disconnect", ...): its name to
    // assistive technology.
    property string label
    readonly property bool active: running || busy
    readonly property color primary: button.ThemeScope.colors.primary
    readonly property color glyphColor: running ? "white" : primary
    signal tapped()
    width: 230
    height: 230

    // Runs only while connected or waiting and the window is shown; at rest
    // (or in the tray) it stays still and costs no frames.
    onPrimaryChanged: disc.requestPaint()
    // The disc is painted on the card colour (pure black changes it).
    readonly property color cardColor: button.ThemeScope.colors.card
    onCardColorChanged: disc.requestPaint()
    NumberAnimation {
        objectName: "pulse"
        target: button
        property: "pulse"
        from: 0; to: 1
        duration: 1800
        loops: Animation.Infinite
        running: button.active && button.Window.visibility !== Window.Hidden
                 && button.Window.visibility !== Window.Minimized
        onRunningChanged: if (!running) button.pulse = 0
    }

    Repeater {
        model: 2
        delegate: Rectangle {
            id: ring
            required property int index
            readonly property real base: ring.index === 0 ? 230 : 230 * 0.82
            readonly property real size: ring.base * (0.92 + 0.08 * ((button.pulse + 0.5 * ring.index) % 1))
            anchors.centerIn: parent
            width: ring.size; height: ring.size; radius: ring.size / 2
            color: Qt.rgba(button.primary.r, button.primary.g, button.primary.b,
                           button.active ? 0.07 + 0.05 * ring.index : 0.05)
        }
    }

    // The disc's shadow: the primary colour, 10 down, blurred 32 while
    // running (at 45 %) and 18 while stopped (at 15 %).
    ShapeShadow {
        objectName: "powerShadow"
        anchors.centerIn: parent
        width: 150; height: 150
        radius: 75
        offsetY: 10
        blur: button.running ? 32 : 18
        color: Qt.rgba(button.primary.r, button.primary.g, button.primary.b, button.running ? 0.45 : 0.15)
        // It changes with the disc's look.
        Behavior on blur { NumberAnimation { duration: 300 } }
        Behavior on color { ColorAnimation { duration: 300 } }
    }

    Canvas {
        id: disc
        anchors.centerIn: parent
        width: 150; height: 150
        property real runningLook: button.running ? 1 : 0
        Behavior on runningLook { NumberAnimation { duration: 300 } }
        onRunningLookChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const p = button.primary;
            const card = button.cardColor;
            const mix = (a, b, t) => a + (b - a) * t;
            const look = disc.runningLook;
            const light = Qt.rgba(mix(p.r, 1, 0.25), mix(p.g, 1, 0.25), mix(p.b, 1, 0.25), 1);
            const gradient = ctx.createLinearGradient(0, 0, width, height);
            gradient.addColorStop(0, Qt.tint(card, Qt.rgba(light.r, light.g, light.b, look)));
            gradient.addColorStop(1, Qt.tint(card, Qt.rgba(p.r, p.g, p.b, look)));
            ctx.fillStyle = gradient;
            // The whole disc is filled; the stopped look's border lies inside its edge.
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI);
            ctx.fill();
            if (look < 1) {
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, 2 * Math.PI);
                ctx.strokeStyle = Qt.rgba(p.r, p.g, p.b, 0.35 * (1 - look));
                ctx.lineWidth = 3;
                ctx.stroke();
            }
        }
    }

    GlyphIcon {
        anchors.centerIn: parent
        visible: !button.busy
        glyph: "bolt"
        size: 60
        fill: button.running ? 1 : 0
        color: button.glyphColor
    }
    CommonCircleLoading {
        anchors.centerIn: parent
        visible: button.busy
        side: 40
        color: button.glyphColor
    }
    // The disc is the button: a click, or Space or Return once Tab reached
    // it (the kit's ring shows round the disc); none while busy.
    KitButton {
        id: press
        objectName: "homePowerButton"
        anchors.centerIn: parent
        width: 150; height: 150
        kind: KitButton.Text
        radius: 75
        ringOutside: true
        enabled: !button.busy
        keepEnabledColors: true
        onClicked: button.tapped()
        Accessible.role: Accessible.Button
        Accessible.name: button.label
        contentItem: Item {}
    }
}
