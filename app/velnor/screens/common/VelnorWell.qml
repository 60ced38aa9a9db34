pragma Singleton
// The fill of a recessed well (the price boxes, the fields, the map home's
// OFF pill): the surface one level above the place it sits on, in the scheme
// shown there.
//   color: VelnorWell.fill(ThemeScope.colors, SurfaceScope.raisedLevel)
// The level colours are read as a property, so a binding that calls this
// follows a change of the scheme (the colours object stays the same).
import QtQml
import Velnor.Ui

QtObject {
    function fill(colors: ThemeColors, level: int): color {
        return colors.levels[level];
    }
}
