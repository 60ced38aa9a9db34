// The server list page: "Choose server" with the latency test in its bar,
// then one scrolling list: the search field, the group chips (only with more
// than one group), and a card per listed member of the shown group, or the
// empty text. A tap on a card picks that member.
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
        tooltip: VelnorTexts.tr("测试延迟", "Test latency")
        isLoading: root.model.testing
        onTriggered: root.model.testAll()
    }

    title: VelnorTexts.tr("选择节点", "Choose server")
    actions: root.model.hasGroup ? [root.testAction] : []

    ListView {
        id: list
        objectName: "serverList"
        anchors.fill: parent
        topMargin: list.PageInsets.contentTopPadding
        bottomMargin: list.PageInsets.bottomInset + 24
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: root.model.rows
        readonly property real columnWidth: Math.min(list.width - 32, 640)
        readonly property real columnX: Math.max(16, (list.width - 640) / 2)

        header: Column {
            width: list.width
            spacing: 12
            bottomPadding: 12

            Rectangle {
                x: list.columnX
                width: list.columnWidth
                height: 48
                radius: 24
                color: ThemeScope.colors.level(ThemeScope.colors.dark ? 3 : 2)
                SearchField {
                    objectName: "serverSearch"
                    anchors.fill: parent
                    hintText: VelnorTexts.tr("搜索节点", "Search servers")
                    onEdited: text => root.model.setQuery(text)
                }
            }
            ListView {
                objectName: "serverGroupChips"
                visible: root.model.showsChips
                x: list.columnX
                width: list.columnWidth
                height: root.model.showsChips ? 34 : 0
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.model.groupNames
                delegate: ServerGroupChip {
                    id: chip
                    required property string modelData
                    objectName: "serverGroupChip"
                    label: chip.modelData
                    chosen: chip.modelData === root.model.shownGroup
                    onPicked: root.model.chooseGroup(chip.modelData)
                }
            }
        }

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

        footer: VelnorEmpty {
            id: empty
            objectName: "serverEmpty"
            width: list.width
            visible: root.model.emptyText !== ""
            height: empty.visible ? empty.implicitHeight : 0
            text: root.model.emptyText
        }
    }
}
