// The value label of option anchors: one line, cut with an ellipsis and
// aligned to the end. On a new value the old one fades out in place at the
// end edge over the first 40 % of 300 ms, the new one fades in over the
// last 70 %, and the width follows with an ease-out cubic (all at once with
// reduced motion). Values (profile, group and proxy names) are painted as
// plain text.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property string text: ""
    property color color: root.ThemeScope.colors.onSurfaceVariant
    property font font: root.ThemeScope.fonts.font(9)
    readonly property int duration: root.ThemeScope.reduceMotion ? 0 : 300
    property string leaving: ""

    implicitWidth: Math.ceil(current.implicitWidth)
    implicitHeight: Math.ceil(current.implicitHeight)
    clip: false

    // Qt 6.4's qmllint does not resolve the easing group of an animation.
    // qmllint disable
    Behavior on implicitWidth {
        enabled: root.duration > 0
        NumberAnimation {
            duration: root.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
        }
    }
    // qmllint enable

    onTextChanged: {
        if (root.duration <= 0)
            return;
        root.leaving = old.shown;
        old.shown = root.text;
        swap.restart();
    }

    EmojiText {
        id: outgoing
        objectName: "leavingValueText"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        height: implicitHeight
        text: root.leaving
        color: root.color
        font: root.font
        opacity: 0
    }

    EmojiText {
        id: current
        objectName: "valueText"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width)
        height: implicitHeight
        text: root.text
        color: root.color
        font: root.font
    }

    QtObject {
        id: old
        property string shown: root.text
    }

    // qmllint disable
    ParallelAnimation {
        id: swap
        SequentialAnimation {
            // The leaving value runs its switch backwards through an ease-in
            // over 0.6..1, so it is gone after the first 40 %.
            PropertyAction { target: outgoing; property: "opacity"; value: 1 }
            NumberAnimation {
                target: outgoing; property: "opacity"; to: 0; duration: root.duration * 0.4
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
        SequentialAnimation {
            PropertyAction { target: current; property: "opacity"; value: 0 }
            PauseAnimation { duration: root.duration * 0.3 }
            NumberAnimation {
                target: current; property: "opacity"; to: 1; duration: root.duration * 0.7
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }
    // qmllint enable
}
