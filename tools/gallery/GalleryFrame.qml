// One gallery page in light and dark, side by side: each half has its own
// theme (motion reduced, so that every entrance is at rest in the shot),
// view scope and page surface, and loads the page file.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Row {
    id: frame
    property url source
    property color seed: "#2196F3"
    property real columnWidth: 600
    property real pageHeight: 100
    width: columnWidth * 2
    height: pageHeight

    Repeater {
        model: [false, true]
        delegate: ThemeScope {
            required property bool modelData
            width: frame.columnWidth
            height: frame.height
            seedColor: frame.seed
            dark: modelData
            reduceMotion: true

            ViewScope {
                anchors.fill: parent
                viewWidth: width
                viewHeight: height
                Surface { anchors.fill: parent; level: 0 }
                Loader {
                    anchors.fill: parent
                    source: frame.source
                    onLoaded: {
                        const page = item as Item;
                        frame.pageHeight = Math.max(frame.pageHeight, page.y + page.implicitHeight + 24);
                    }
                }
            }
        }
    }
}
