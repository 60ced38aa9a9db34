// A text field for secrets (passwords, keys): hidden by default with a
// show/hide button; shown, it grows to several lines, hidden it is one.
import QtQuick
import Velnor.Ui

KitTextField {
    secret: true
}
