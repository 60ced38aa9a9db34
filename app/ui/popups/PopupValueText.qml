// The value label of option anchors: one line, cut with an ellipsis and
// aligned to the end. On a new value the old one fades out in place at the
// end edge over the first 40 % of 300 ms, the new one fades in over the
// last 70 %, and the width follows with an ease-out cubic (all at once with
// reduced motion). While a switch runs, each text is drawn through a
// Gaussian blur of 4 × (1 − its opacity) logical pixels, so the old one
// blurs out and the new one sharpens in; at rest the texts are drawn plain,
// with no layer. Values (profile, group and proxy names) are painted as
// plain text.
import QtQuick
import QtQuick.Window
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

    // The layer of a text (its `source`, taken with `margin` all round)
    // drawn through a two-pass (across, then down) Gaussian blur of `sigma`
    // logical pixels. The effect stands where the text does; its passes
    // reach over the margin.
    component SwitchBlur: Item {
        id: blur
        property var source
        property real sigma: 0
        property real margin: 0
        readonly property real density: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        readonly property real texelsWide: Math.max(1, across.width * blur.density)
        readonly property real texelsHigh: Math.max(1, across.height * blur.density)

        ShaderEffect {
            id: across
            x: -blur.margin
            y: -blur.margin
            width: blur.width + 2 * blur.margin
            height: blur.height + 2 * blur.margin
            property var source: blur.source
            property vector4d area: Qt.vector4d(0, 0, 1, 1)
            property vector2d stride: Qt.vector2d(1 / blur.texelsWide, 0)
            property vector2d inset: Qt.vector2d(0.5 / blur.texelsWide, 0.5 / blur.texelsHigh)
            property real sigma: blur.sigma * blur.density
            vertexShader: "qrc:/shaders/glass_blur.vert.qsb"
            fragmentShader: "qrc:/shaders/glass_blur.frag.qsb"
        }
        ShaderEffectSource {
            id: half
            visible: false
            sourceItem: across
            hideSource: true
        }
        ShaderEffect {
            x: across.x
            y: across.y
            width: across.width
            height: across.height
            property var source: half
            property vector4d area: across.area
            property vector2d stride: Qt.vector2d(0, 1 / blur.texelsHigh)
            property vector2d inset: across.inset
            property real sigma: across.sigma
            vertexShader: "qrc:/shaders/glass_blur.vert.qsb"
            fragmentShader: "qrc:/shaders/glass_blur.frag.qsb"
        }
    }

    // A text that, while `switching`, is drawn through a blur of
    // 4 × (1 − its opacity) logical pixels, taken with a margin wide enough
    // for the largest; plain (no layer) otherwise.
    component SwitchingText: EmojiText {
        id: label
        property bool switching: false
        property string blurName
        readonly property real blurSigma: label.switching ? 4 * (1 - label.opacity) : 0
        readonly property real blurMargin: 12
        layer.enabled: label.blurSigma > 0 && label.opacity > 0
        layer.smooth: true
        // Qt 6.4's qmllint knows neither the layer's source rectangle nor the
        // ids of the text inside the effect it makes for the layer.
        // qmllint disable
        layer.sourceRect: Qt.rect(-label.blurMargin, -label.blurMargin,
                                  label.width + 2 * label.blurMargin,
                                  label.height + 2 * label.blurMargin)
        layer.effect: SwitchBlur {
            objectName: label.blurName
            sigma: label.blurSigma
            margin: label.blurMargin
        }
        // qmllint enable
    }

    onTextChanged: {
        if (root.duration <= 0)
            return;
        root.leaving = old.shown;
        old.shown = root.text;
        swap.restart();
    }

    SwitchingText {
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
        switching: swap.running
        blurName: "leavingValueBlur"
    }

    SwitchingText {
        id: current
        objectName: "valueText"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width)
        height: implicitHeight
        text: root.text
        color: root.color
        font: root.font
        switching: swap.running
        blurName: "valueBlur"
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
