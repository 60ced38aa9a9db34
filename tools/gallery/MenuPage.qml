// A menu with an open sub-level: the level unfolds from its row over the
// root level, which shrinks and dims beneath it; glass off and on.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: page
    implicitHeight: 460

    readonly property var menuItems: [
        { label: "Sort by name", checked: true, onPressed: function() {} },
        { label: "Proxy group", icon: "server", items: [
            { label: "Automatic", checked: true, onPressed: function() {} },
            { label: "香港 HK 02 \u{1F1ED}\u{1F1F0}", onPressed: function() {} },
            { label: "Direct", onPressed: function() {} },
            { label: "Reject", isDestructive: true, onPressed: function() {} }
        ] },
        { label: "Share", icon: "copy", onPressed: function() {} },
        { label: "Delete", icon: "close", isDestructive: true, onPressed: function() {} }
    ]

    Row {
        x: 12; y: 18
        spacing: 16
        Repeater {
            model: [false, true]
            delegate: GalleryPopupPhone {
                required property bool modelData
                glass: modelData
                sublevel: 1
                title: modelData ? "Sub-level, glass" : "Sub-level, flat"
                items: page.menuItems
            }
        }
    }
}
