// A node's name for display (flags removed, trimmed) on one line with an
// ellipsis. The name is the subscription's free text: it is drawn as plain
// text, never read as markup.
import QtQuick
import Velnor.Ui
import Velnor.Home

EmojiText {
    // The node's name as the subscription gives it.
    property string name
    text: VelnorNodes.displayName(name)
}
