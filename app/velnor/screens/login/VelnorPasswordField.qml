// A labelled single-line password field: hidden while obscured (at first),
// with the show/hide button at its end.
import Velnor.Account

VelnorField {
    secret: true
    wrap: false
}
