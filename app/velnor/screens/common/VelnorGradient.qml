// The brand's diagonal blue: #1F5EFF at the top left corner to #49A6FF at
// the bottom right one, filling a box whose corners are rounded by `radius`
// (a pill: half the height).
//
//   VelnorGradient { anchors.fill: parent; radius: height / 2 }
import QtQuick
import Velnor.Account

Canvas {
    id: root
    property real radius: 0
    // The two ends of the run.
    readonly property color from: "#1F5EFF"
    readonly property color to: "#49A6FF"

    onWidthChanged: root.requestPaint()
    onHeightChanged: root.requestPaint()
    onRadiusChanged: root.requestPaint()
    onPaint: {
        const ctx = root.getContext("2d");
        ctx.reset();
        if (root.width <= 0 || root.height <= 0)
            return;
        const gradient = ctx.createLinearGradient(0, 0, root.width, root.height);
        gradient.addColorStop(0, root.from);
        gradient.addColorStop(1, root.to);
        ctx.fillStyle = gradient;
        const r = Math.max(0, Math.min(root.radius, root.width / 2, root.height / 2));
        ctx.beginPath();
        ctx.roundedRect(0, 0, root.width, root.height, r, r);
        ctx.fill();
    }
}
