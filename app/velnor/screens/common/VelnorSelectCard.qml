// A selectable card of the account and store screens (a plan, a billing
// period): always pressable, corners of 24, outlined in the primary colour
// while selected. Its focus ring stands off the card, so that the card the
// keys are on and the selected one read apart. It adds no inner spacing;
// its content brings its own.
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorCard {
    radius: 24
    padding: 0
    tappable: true
    ringStandsOff: true
}
