// Chips: short, CJK, emoji and markup-like labels, and a long label that
// keeps its close control.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Column {
    x: 24; y: 18
    spacing: 12
    GalleryHeading { text: "Chips" }
    Flow {
        width: 552
        spacing: 8
        CommonChip { label: "wifi-home" }
        CommonChip { label: "公司网络" }
        CommonChip { label: "Café \u{2615} 5G" }
        CommonChip { label: "<i>not italic</i>" }
        CommonChip { label: "家里的 Wi-Fi \u{1F3E0}" }
    }
    GalleryHeading { text: "A long label in 220 points keeps its close control" }
    CommonChip { width: 220; label: "An excluded network with a really long name 很长的名字" }
}
