// The world map backdrop: the map view in the theme's colours, with the
// marker (say, a location pin) standing on the highlighted country's label
// point; the marker moves with the map and hides when there is no point.
import QtQuick
import Velnor.Ui
import Velnor.Home

Item {
    id: map
    // A country code in upper case; empty for the whole-world view.
    property string highlightCode
    property Item marker: null
    readonly property alias loaded: view.loaded
    readonly property alias view: view
    clip: true

    function placeMarker() {
        const pin = map.marker;
        if (!pin)
            return;
        pin.parent = anchor;
        pin.x = Qt.binding(() => -pin.width / 2);
        pin.y = Qt.binding(() => -pin.height);
    }
    onMarkerChanged: placeMarker()
    Component.onCompleted: placeMarker()

    WorldMapView {
        id: view
        anchors.fill: parent
        highlightCode: map.highlightCode
        dark: map.ThemeScope.colors.dark
        primaryColor: map.ThemeScope.colors.primary
        // Drawn through a multisampled layer: smooth coasts, and a map at
        // rest is not drawn again while things above it move.
        layer.enabled: true
        layer.samples: 4
    }

    // The marker's foot: the middle of its bottom edge sits here.
    Item {
        id: anchor
        x: view.markerX
        y: view.markerY
        visible: view.markerVisible
    }
}
