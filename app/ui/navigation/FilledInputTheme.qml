// The filled look of the kit's text fields, drawn behind the field's text:
// the fill (the level above the surface the field lies on, unless given),
// no outline while idle, a 2-wide outline in the primary colour while the
// field has the focus (the error colour while it shows an error), in the
// kit's superellipse shape. The text sits `contentPadding` (10 across, 12
// down) inside it. Every filled field of the kit and the app uses it.
//
//   FilledInputTheme { width: 240; height: 48; focused: input.activeFocus; error: errorText !== "" }
import QtQuick
import Velnor.Ui

AppInputBorder {
    id: root
    property bool focused: false
    property bool error: false
    readonly property real horizontalPadding: 10
    readonly property real verticalPadding: 12

    radius: 24
    // Unless given: the level just above the surface the field lies on (in
    // a dialog, one above the dialog's), following a change of scheme.
    fillColor: root.ThemeScope.colors.levels[root.SurfaceScope.raisedLevel]
    borderWidth: root.focused ? 2 : 0
    color: root.error ? root.ThemeScope.colors.error : root.ThemeScope.colors.primary
    gapStart: -1
}
