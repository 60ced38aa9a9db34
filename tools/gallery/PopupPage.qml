// Popups growing out of a round anchor: held mid-morph (the anchor's
// snapshot still showing inside the growing card) and open at rest, with
// glass off and on.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: page
    implicitHeight: 900

    readonly property var menuItems: [
        { label: "Rename", icon: "copy", onPressed: function() {} },
        { label: "Favourite", icon: "heart", checked: true, onPressed: function() {} },
        { label: "东京 01 \u{1F1EF}\u{1F1F5}", icon: "server", onPressed: function() {} },
        { label: "Not available" },
        { label: "<b>Delete</b> profile", icon: "close", isDestructive: true, onPressed: function() {} }
    ]

    Grid {
        x: 12; y: 18
        columns: 2
        spacing: 16
        Repeater {
            model: [
                { glass: false, hold: 0.16, title: "Morph, flat" },
                { glass: true, hold: 0.16, title: "Morph, glass" },
                { glass: false, hold: -1, title: "Open, flat" },
                { glass: true, hold: -1, title: "Open, glass" }
            ]
            delegate: GalleryPopupPhone {
                required property var modelData
                glass: modelData.glass
                holdAt: modelData.hold
                title: modelData.title
                items: page.menuItems
            }
        }
    }
}
