// The server list page: "Choose server" with the latency test in its bar,
// then one scrolling column: the search field, the group chips (only with
// more than one group), and a card per listed member of the shown group, or
// the empty text. A tap on a card picks that member.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

CommonScaffold {
    id: root
    objectName: "serversView"
    property VelnorServersModel model: VelnorServersModel {}
    readonly property BarAction testAction: BarAction {
        glyph: "gauge"
        tooltip: root.model.testTooltip
        isLoading: root.model.testing
        onTriggered: root.model.testAll()
    }

    title: root.model.title
    actions: root.model.hasGroup ? [root.testAction] : []

    // Rows are made only while in view (a profile may list thousands of
    // members); the search field, chips and empty text ride above the first
    // row in the list's top margin, so the page scrolls as one column.
    ListView {
        id: list
        objectName: "serverList"
        readonly property real columnX: Math.max(16, (list.width - 640) / 2)
        readonly property real columnWidth: Math.min(list.width - 32, 640)
        anchors.fill: parent
        topMargin: list.PageInsets.contentTopPadding + head.height + 10
        bottomMargin: list.PageInsets.bottomInset + 24
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        // No current row: a list gives its current row the keyboard focus
        // whenever its rows change, which would take it from the search
        // field or a chip (they ride in the list) while they are used.
        currentIndex: -1
        model: root.model.rows
        delegate: ServerRowTile {
            id: row
            required property string nodeName
            required property bool nodeSelected
            required property bool nodeIsGroup
            required property string nodeSubtitle
            required property var nodeDelay
            required property string nodeDelayText
            objectName: "serverRow"
            x: list.columnX
            width: list.columnWidth
            name: row.nodeName
            selected: row.nodeSelected
            isGroup: row.nodeIsGroup
            subtitle: row.nodeSubtitle
            delay: row.nodeDelay
            delayText: row.nodeDelayText
            onTapped: root.model.pick(row.nodeName)
        }

        Column {
            id: head
            parent: list.contentItem
            x: list.columnX
            y: list.originY - head.height - 10
            width: list.columnWidth
            spacing: 10

            Rectangle {
                width: head.width
                height: 48
                radius: 24
                color: ThemeScope.colors.card
                SearchField {
                    objectName: "serverSearch"
                    anchors.fill: parent
                    hintText: root.model.searchHint
                    onEdited: text => root.model.setQuery(text)
                }
            }
            ListView {
                id: chips
                objectName: "serverGroupChips"
                visible: root.model.showsChips
                width: head.width
                height: 34
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.model.groupNames
                delegate: ServerGroupChip {
                    id: chip
                    required property string modelData
                    required property int index
                    objectName: "serverGroupChip"
                    label: chip.modelData
                    chosen: chip.modelData === root.model.shownGroup
                    onPicked: root.model.chooseGroup(chip.modelData)
                    // A chip reached by Tab scrolls into the row's view.
                    onFocused: chips.positionViewAtIndex(chip.index, ListView.Contain)
                }
            }
            VelnorEmpty {
                objectName: "serverEmpty"
                width: head.width
                visible: root.model.emptyText !== ""
                text: root.model.emptyText
            }
        }
    }
}
