// One notice of the status manager: the level's icon, the text (plain, at
// most three lines) and an optional action button on a raised card in the
// level's colours. It grows in and settles when shown, shrinks and fades
// when hidden (faster and without settling after a swipe), and follows a
// horizontal drag: a fling or a drag past 35 % of its width swipes it away,
// anything less springs back.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Manager

Item {
    id: root
    required property string messageId
    required property string text
    required property int level
    required property string actionLabel
    required property bool shown
    required property bool swiped
    property StatusManagerHost manager: null
    property real maxWidth: 500

    // Levels: 0 info, 1 success, 2 warning, 3 error.
    readonly property bool isError: root.level === 3
    readonly property color containerColor: root.isError ? ThemeScope.colors.errorContainer
                                                         : (ThemeScope.colors.dark ? ThemeScope.colors.block : ThemeScope.colors.card)
    readonly property color contentColor: root.isError ? ThemeScope.colors.onErrorContainer : ThemeScope.colors.onSurfaceVariant
    readonly property color iconColor: root.level === 1 ? ThemeScope.colors.success
                                     : root.level === 2 ? ThemeScope.colors.warning : ThemeScope.colors.onErrorContainer
    readonly property string glyph: ["", "messageSuccess", "startupWarning", "messageError"][root.level] ?? ""

    // The transition's parts, 0 to 1.
    property real heightFactor: 0
    property real fade: 0
    property real settle: 0
    // The horizontal drag.
    property real offset: 0
    property bool dismissing: false
    property bool dragging: false
    property real dragWidth: 0
    property real dragStart: 0
    property real lastVelocity: 0

    readonly property real effectiveSettle: root.swiped ? 1 : root.settle

    implicitWidth: card.width
    height: (card.height + 8) * root.heightFactor
    clip: root.heightFactor < 1
    enabled: root.shown
    opacity: root.fade

    function playForward() {
        exit.stop();
        if (ThemeScope.reduceMotion) {
            root.heightFactor = 1; root.fade = 1; root.settle = 1;
            return;
        }
        enter.start();
    }
    function playReverse() {
        enter.stop();
        if (ThemeScope.reduceMotion) {
            root.heightFactor = 0; root.fade = 0;
            // Not from inside the model's change signal that hid it.
            Qt.callLater(root.exited);
            return;
        }
        if (root.swiped)
            swipedExit.start();
        else
            exit.start();
    }
    function exited() {
        if (!root.shown && root.manager)
            root.manager.removeMessage(root.messageId);
    }

    onShownChanged: root.shown ? root.playForward() : root.playReverse()
    Component.onCompleted: {
        if (root.shown)
            root.playForward();
        else
            Qt.callLater(root.exited);
    }

    // Qt 6.4's qmllint does not resolve the easing group of an animation.
    // qmllint disable
    ParallelAnimation {
        id: enter
        NumberAnimation { target: root; property: "heightFactor"; to: 1; duration: 360; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1, 1, 1] }
        NumberAnimation { target: root; property: "fade"; to: 1; duration: 225; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        NumberAnimation { target: root; property: "settle"; to: 1; duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1, 1, 1] }
    }
    // Reverse runs are the forward curves played backwards (300 ms).
    ParallelAnimation {
        id: exit
        onFinished: root.exited()
        SequentialAnimation {
            PauseAnimation { duration: 120 }
            NumberAnimation { target: root; property: "heightFactor"; to: 0; duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.85, 0.7, 1, 1, 1] }
        }
        NumberAnimation { target: root; property: "fade"; to: 0; duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        NumberAnimation { target: root; property: "settle"; to: 0; duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.325, 0.81, 0.45, 0.945, 1, 1] }
    }
    ParallelAnimation {
        id: swipedExit
        onFinished: root.exited()
        NumberAnimation { target: root; property: "heightFactor"; to: 0; duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.85, 0.7, 1, 1, 1] }
        NumberAnimation { target: root; property: "fade"; to: 0; duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    NumberAnimation {
        id: offsetAnimation
        target: root
        property: "offset"
        property bool swipeAway: false
        onFinished: {
            if (offsetAnimation.swipeAway && root.manager)
                root.manager.cancelMessage(root.messageId, true);
        }
    }

    function release(velocity) {
        if (!root.dragging)
            return;
        root.dragging = false;
        const r = root.manager ? root.manager.release(root.offset, velocity, root.dragWidth)
                               : { dismiss: false, targetOffset: 0, durationMs: 300 };
        offsetAnimation.stop();
        offsetAnimation.to = r.targetOffset;
        offsetAnimation.duration = r.durationMs;
        offsetAnimation.swipeAway = r.dismiss;
        offsetAnimation.easing.type = Easing.BezierSpline;
        offsetAnimation.easing.bezierCurve = r.dismiss ? [0, 0, 0.58, 1, 1, 1] : [0.05, 0.7, 0.1, 1, 1, 1];
        if (r.dismiss)
            root.dismissing = true;
        else if (root.manager)
            root.manager.setDragging(root.messageId, false);
        offsetAnimation.start();
    }
    // qmllint enable

    Item {
        id: card
        objectName: "card"
        anchors.right: parent.right
        width: Math.min(root.maxWidth, row.implicitWidth + 32)
        height: Math.max(52, row.implicitHeight + 28)
        transform: [
            Translate { x: root.offset; y: -(1 - root.effectiveSettle) * 16 },
            Scale {
                origin.x: card.width / 2; origin.y: card.height / 2
                xScale: 0.94 + 0.06 * root.effectiveSettle; yScale: 0.94 + 0.06 * root.effectiveSettle
            }
        ]
        // Fades with the offset: while dragged, as it springs back and as it slides out.
        opacity: root.dragWidth > 0 && root.manager ? root.manager.dragOpacity(root.offset, root.dragWidth) : 1

        // Elevation 3: a soft shadow in the scheme's shadow colour.
        Repeater {
            model: [{ spread: 3, dy: 3, alpha: 0.05 }, { spread: 1.5, dy: 2, alpha: 0.08 }, { spread: 0.5, dy: 1, alpha: 0.12 }]
            delegate: Surface {
                required property var modelData
                x: -modelData.spread; y: modelData.dy - modelData.spread
                width: card.width + 2 * modelData.spread; height: card.height + 2 * modelData.spread
                radius: 20 + modelData.spread
                color: Qt.rgba(ThemeScope.colors.shadow.r, ThemeScope.colors.shadow.g, ThemeScope.colors.shadow.b,
                               modelData.alpha * (ThemeScope.colors.dark ? 1.6 : 1))
            }
        }
        Surface {
            anchors.fill: parent
            radius: 20
            color: root.containerColor
            Behavior on color { ColorAnimation { duration: 200 } }
        }

        SurfaceScope {
            anchors.fill: parent
            level: ThemeScope.colors.dark ? 2 : 1
            Row {
                id: row
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                GlyphIcon {
                    visible: root.glyph !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: root.glyph
                    size: 20
                    color: root.iconColor
                }
                Item { width: root.glyph !== "" ? 12 : 0; height: 1 }
                Text {
                    id: label
                    objectName: "text"
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real room: root.maxWidth - 32 - (root.glyph !== "" ? 32 : 0)
                                                 - (action.visible ? action.implicitWidth + 16 : 0)
                    width: Math.min(implicitWidth, room)
                    text: root.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font: ThemeScope.fonts.font(9, true)
                    color: root.contentColor
                }
                Item { width: action.visible ? 16 : 0; height: 1 }
                TonalButton {
                    id: action
                    objectName: "action"
                    visible: root.actionLabel !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    size: TonalButtonTheme.Compact
                    text: root.actionLabel
                    onClicked: if (root.manager) root.manager.runAction(root.messageId)
                }
            }
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            enabled: !root.dismissing && root.shown
            onActiveChanged: {
                if (drag.active) {
                    if (root.dismissing)
                        return;
                    offsetAnimation.stop();
                    root.dragWidth = card.width;
                    root.dragStart = root.offset;
                    root.lastVelocity = 0;
                    root.dragging = true;
                    if (root.manager)
                        root.manager.setDragging(root.messageId, true);
                } else {
                    root.release(root.lastVelocity);
                }
            }
            onTranslationChanged: {
                if (!root.dragging || root.dismissing)
                    return;
                root.offset = root.dragStart + drag.translation.x;
                root.lastVelocity = drag.centroid.velocity.x;
            }
            onCanceled: root.release(0)
        }
    }
}
