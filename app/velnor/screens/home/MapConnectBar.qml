// The map home's connect bar on the page colour: "VPN Server" over the node
// in use (while running) or the connection state, and at the right a
// spinner (busy), the running time with a red disconnect button (running)
// or the "Connect" button (stopped). When the line's name does not fit
// beside those at the text size of the moment, they go below the line,
// which then takes the bar's whole width (a node's name holds figures).
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

Rectangle {
    id: bar
    objectName: "mapConnectBar"
    property bool busy: false
    property bool running: false
    property bool showsNode: false
    property string nodeName
    property string lineText
    property string runTimeText: "00:00:00"
    signal toggled()
    signal serversTapped()
    readonly property string control: bar.busy ? "busy" : bar.running ? "disconnect" : "connect"
    // The server line's room for its name beside the controls, and whether
    // the controls stack below it.
    readonly property real lineNeed: 24 + (bar.showsNode ? 28 : 0) + line.implicitWidth
    readonly property bool stacked: bar.lineNeed > bar.width - 16 - controls.width - 16

    height: bar.stacked ? 76 + controls.height + 8 : 76
    color: bar.ThemeScope.colors.page

    Rectangle {
        width: parent.width
        height: 1
        color: bar.ThemeScope.colors.outlineVariant
    }

    // The server line is a button of its own: Tab stops on it with the
    // kit's ring, and Space or Return opens the server list as a click does.
    KitButton {
        id: serverArea
        objectName: "connectBarServers"
        x: 8
        y: 6
        width: bar.stacked ? parent.width - 16 : parent.width - 16 - controls.width - 16
        height: 64
        kind: KitButton.Text
        radius: 14
        leftInset: 12
        rightInset: 12
        fillContent: true
        onClicked: bar.serversTapped()
        Accessible.role: Accessible.Button
        Accessible.name: "VPN Server " + line.text
        contentItem: Item {
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 4
                Text {
                    text: "VPN Server"
                    textFormat: Text.PlainText
                    font: bar.ThemeScope.fonts.font(11)
                    color: bar.ThemeScope.colors.onSurfaceVariant
                }
                Row {
                    width: parent.width
                    spacing: 8
                    CountryBadge {
                        visible: bar.showsNode
                        name: bar.nodeName
                        diameter: 20
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    NodeNameText {
                        id: line
                        objectName: "connectBarLine"
                        width: parent.width - (bar.showsNode ? 28 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        name: bar.nodeName
                        text: bar.showsNode ? VelnorNodes.displayName(bar.nodeName) : bar.lineText
                        font: bar.ThemeScope.fonts.font(7, bar.showsNode)
                        color: bar.ThemeScope.colors.onSurface
                    }
                }
            }
        }
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: bar.stacked ? 70 : (bar.height - controls.height) / 2
        spacing: 12

        // Holds the focus while it stands in for the control that gave way.
        CommonCircleLoading {
            id: spinner
            objectName: "connectBarSpinner"
            visible: bar.control === "busy"
            side: 22
            anchors.verticalCenter: parent.verticalCenter
        }

        Rectangle {
            objectName: "connectedTime"
            visible: bar.control === "disconnect"
            anchors.verticalCenter: parent.verticalCenter
            width: timeRow.implicitWidth + 24
            height: 30
            radius: 15
            color: bar.ThemeScope.colors.surfaceDim
            Row {
                id: timeRow
                anchors.centerIn: parent
                spacing: 8
                Text {
                    text: VelnorTexts.tr("已连接", "Connected")
                    textFormat: Text.PlainText
                    font: bar.ThemeScope.fonts.font(10, true)
                    color: "#34C759"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Rectangle { width: 1; height: 14; color: bar.ThemeScope.colors.outlineVariant; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "runTime"
                    text: bar.runTimeText
                    textFormat: Text.PlainText
                    font: bar.ThemeScope.fonts.font(10)
                    color: bar.ThemeScope.colors.onSurface
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        MapRoundAction {
            id: disconnect
            objectName: "connectBarDisconnect"
            visible: bar.control === "disconnect"
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            glyph: "close"
            tooltip: VelnorTexts.tr("断开连接", "Disconnect")
            circleColor: "#FF3B30"
            glyphColor: "white"
            onTapped: bar.toggled()
        }

        VelnorPrimaryButton {
            id: connect
            objectName: "connectBarConnect"
            visible: bar.control === "connect"
            anchors.verticalCenter: parent.verticalCenter
            text: VelnorTexts.tr("连接", "Connect")
            onClicked: bar.toggled()
        }

        // One control gives way to the next (Connect to the spinner, the
        // spinner to Disconnect, and back): a keyboard user's focus goes
        // along, so Tab goes on from there.
        FocusHandOver {
            items: [connect.button, spinner, disconnect.button]
        }
    }
}
