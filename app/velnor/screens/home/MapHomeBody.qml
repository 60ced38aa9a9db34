// The map home as it is drawn: the world map over the whole area with the
// location pin on the highlighted country; at the top the round actions and
// the ON/OFF and address pills; at the bottom the location picker (stopped)
// or the traffic card (running) above the connect bar. The data come in as
// properties (VelnorMapHome binds them to its model); taps go out as signals.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

Item {
    id: body
    property bool running: false
    property bool busy: false
    // A country code in upper case, or empty.
    property string highlightCode
    property string ipText
    property bool hasNotice: false
    property string noticeTitle
    property string nodeName
    property bool hasNode: false
    property bool barShowsNode: false
    property string barText
    property string runTimeText: "00:00:00"
    property string downloadText
    property string uploadText
    property string latencyText: "-"
    signal plansTapped()
    signal accountTapped()
    signal noticeTapped()
    signal serversTapped()
    signal toggleTapped()

    Rectangle {
        anchors.fill: parent
        color: body.ThemeScope.colors.page
    }

    Item {
        id: screen
        anchors.fill: parent

        VelnorWorldMap {
            id: worldMap
            objectName: "mapHomeMap"
            anchors.fill: parent
            highlightCode: body.highlightCode
            marker: MapHerePin {}
        }

        Row {
            id: topRow
            x: 16
            y: 16
            spacing: 10
            MapRoundAction {
                objectName: "mapHomePlans"
                glyph: "star"
                tooltip: VelnorTexts.tr("购买订阅", "Buy a plan")
                onTapped: body.plansTapped()
            }
            MapRoundAction {
                objectName: "mapHomeAccount"
                glyph: "accountCircle"
                tooltip: VelnorTexts.tr("我的账号", "My account")
                onTapped: body.accountTapped()
            }
            MapRoundAction {
                objectName: "mapHomeNotice"
                visible: body.hasNotice
                glyph: "info"
                tooltip: body.noticeTitle
                onTapped: body.noticeTapped()
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 16 + (36 - height) / 2
            spacing: 8
            MapPill {
                id: statePill
                objectName: "mapHomeStatePill"
                text: body.running ? "ON" : "OFF"
                bold: true
                // Off: a recessed well on the page, as the price boxes are.
                fill: body.running ? "#34C759" : VelnorWell.fill(body.ThemeScope.colors, statePill.SurfaceScope.raisedLevel)
                textColor: body.running ? "white" : body.ThemeScope.colors.onSurfaceVariant
            }
            MapPill {
                objectName: "mapHomeIpPill"
                visible: body.ipText !== ""
                text: body.ipText
                fill: body.ThemeScope.colors.card
                textColor: body.ThemeScope.colors.onSurface
            }
        }

        Column {
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: 12

            Item {
                width: parent.width
                height: bottomCard.height
                VelnorCard {
                    id: bottomCard
                    objectName: body.running ? "mapHomeStats" : "mapHomePicker"
                    width: Math.min(520, parent.width - 32)
                    x: (parent.width - width) / 2
                    tappable: !body.running
                    // The picker is read as the server it shows.
                    accessibleName: body.running ? "" : body.hasNode ? VelnorNodes.displayName(body.nodeName)
                                                                     : VelnorTexts.tr("自动选择", "Auto select")
                    onTapped: body.serversTapped()

                    Row {
                        visible: !body.running
                        width: parent.width
                        height: 32
                        spacing: 12
                        CountryBadge {
                            visible: body.hasNode
                            name: body.nodeName
                            diameter: 26
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        GlyphIcon {
                            visible: !body.hasNode
                            glyph: "globe"
                            size: 24
                            color: body.ThemeScope.colors.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        NodeNameText {
                            width: parent.width - 26 - 20 - 36
                            anchors.verticalCenter: parent.verticalCenter
                            name: body.nodeName
                            text: body.hasNode ? VelnorNodes.displayName(body.nodeName)
                                                     : VelnorTexts.tr("自动选择", "Auto select")
                            font: body.ThemeScope.fonts.font(7, true)
                            color: body.ThemeScope.colors.onSurface
                        }
                        GlyphIcon {
                            glyph: "unfold"
                            size: 20
                            color: body.ThemeScope.colors.onSurfaceVariant
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }

                    Row {
                        visible: body.running
                        width: parent.width
                        MapStat {
                            width: parent.width / 3
                            glyph: "arrowDown"
                            label: VelnorTexts.tr("下载", "Download")
                            value: body.downloadText
                            unit: "/s"
                        }
                        MapStat {
                            width: parent.width / 3
                            glyph: "arrowUp"
                            label: VelnorTexts.tr("上传", "Upload")
                            value: body.uploadText
                            unit: "/s"
                        }
                        MapStat {
                            width: parent.width / 3
                            glyph: "gauge"
                            label: VelnorTexts.tr("延迟", "Latency")
                            value: body.latencyText
                            unit: body.latencyText === "-" ? "" : "ms"
                        }
                    }
                }
            }

            MapConnectBar {
                width: parent.width
                busy: body.busy
                running: body.running
                showsNode: body.barShowsNode
                nodeName: body.nodeName
                lineText: body.barText
                runTimeText: body.runTimeText
                onToggled: body.toggleTapped()
                onServersTapped: body.serversTapped()
            }
        }
    }
}
