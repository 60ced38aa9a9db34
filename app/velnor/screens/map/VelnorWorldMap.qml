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

    // The view alone, as it shows: what its still is grabbed from.
    Item {
        id: frame
        anchors.fill: parent

        WorldMapView {
            id: view
            anchors.fill: parent
            highlightCode: map.highlightCode
            dark: map.ThemeScope.colors.dark
            primaryColor: map.ThemeScope.colors.primary
            stillSource: frame
            // Drawn through a multisampled layer (smooth coasts) while it is
            // live; at rest the view draws its still, a grab of that layer,
            // and the layer with its buffers and the meshes go.
            layer.enabled: !view.still
            layer.samples: 4
        }
    }

    // The marker's foot: the middle of its bottom edge sits here.
    Item {
        id: anchor
        x: view.markerX
        y: view.markerY
        visible: view.markerVisible
    }
}
