// The frame of a pushed account or store page: the kit's scaffold with the
// title and an optional primary action, its content in one scrolling
// column 16 from the sides under the floating bar (at most `maxContentWidth`
// wide, centred), pull-to-refresh when `canRefresh`, and an optional bottom
// bar pinned under the list on the card surface.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

CommonScaffold {
    id: root
    default property alias content: column.data
    property Item bottomBar: null
    property real maxContentWidth: 640
    property real contentSpacing: 16
    property bool canRefresh: false
    // Set while a refresh runs (the ring shows under the bar).
    property bool refreshing: false
    readonly property Flickable flickable: list
    signal refreshRequested()

    // The bar spans the slot it sits in.
    function fitBar() {
        if (root.bottomBar)
            root.bottomBar.width = barSlot.width;
    }
    onBottomBarChanged: root.fitBar()
    Component.onCompleted: root.fitBar()

    Item {
        id: body
        readonly property real barHeight: root.bottomBar ? barHolder.height : 0

        Flickable {
            id: list
            objectName: "pageList"
            width: body.width
            height: body.height - body.barHeight
            topMargin: body.PageInsets.contentTopPadding
            bottomMargin: root.bottomBar ? 24 : 24 + body.PageInsets.bottomInset
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.DragOverBounds
            clip: root.bottomBar !== null
            onDragEnded: {
                if (root.canRefresh && !root.refreshing && list.contentY < -list.topMargin - 72)
                    root.refreshRequested();
            }

            Column {
                id: column
                x: Math.max(16, (list.width - root.maxContentWidth) / 2)
                width: Math.min(list.width - 32, root.maxContentWidth)
                spacing: root.contentSpacing
            }
        }
        // The refresh indicator: a ring on a raised disc, so that it reads
        // over the content it floats above.
        Item {
            objectName: "pageRefreshRing"
            anchors.horizontalCenter: parent.horizontalCenter
            y: body.PageInsets.appBarInset + 12
            width: 40
            height: 40
            visible: root.refreshing || (root.canRefresh && list.contentY < -list.topMargin - 24)
            ShapeShadow {
                anchors.fill: parent
                radius: 20
                offsetY: 2
                blur: 6
                color: Qt.rgba(0, 0, 0, 0.2)
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: ThemeScope.colors.card
            }
            CommonCircleLoading {
                anchors.centerIn: parent
                side: 24
            }
        }
        Rectangle {
            id: barHolder
            visible: root.bottomBar !== null
            y: body.height - height
            width: body.width
            height: root.bottomBar ? root.bottomBar.implicitHeight + 24 + body.PageInsets.bottomInset : 0
            color: ThemeScope.colors.card
            SurfaceScope {
                id: barSlot
                x: 16
                y: 12
                width: parent.width - 32
                height: root.bottomBar ? root.bottomBar.implicitHeight : 0
                level: 1
                onWidthChanged: root.fitBar()
                children: root.bottomBar ? [root.bottomBar] : []
            }
        }
    }
}
