// The power-button home view as it is drawn: a centred column at most 440
// wide with the latest notice, the server in use, the status chip, the power
// button, the connect label, the rule/global switch and, with a subscription,
// its card. The data come in as properties (VelnorHomeView binds them to its
// model); taps go out as signals.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

Flickable {
    id: body
    property bool running: false
    property bool busy: false
    // 0 connecting, 1 connected, 2 idle (VelnorHomeViewModel.status).
    property int status: 2
    property string statusText
    property string connectLabel
    property string nodeName
    property string nodeText
    property bool hasNotice: false
    property string noticeTitle
    property bool globalMode: false
    property string ruleModeText: "Rule mode"
    property string globalModeText: "Global mode"
    // The subscription's card; none without a subscription.
    property VelnorSubscriptionCardModel card: null
    signal powerTapped()
    signal nodeTapped()
    signal noticeTapped()
    signal modeChosen(bool global)
    signal storeRequested()

    readonly property color statusColor: status === 0 ? body.ThemeScope.colors.primary
                                         : status === 1 ? "#34C759" : body.ThemeScope.colors.onSurfaceVariant
    contentHeight: column.height + 48
    contentWidth: width
    clip: true

    Column {
        id: column
        y: 24
        width: Math.min(440, body.width - 32)
        x: (body.width - width) / 2
        spacing: 16

        CommonCard {
            objectName: "homeViewNotice"
            visible: body.hasNotice
            width: parent.width
            height: 56
            accessibleName: body.noticeTitle
            onClicked: body.noticeTapped()
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                GlyphIcon { glyph: "info"; size: 20; color: body.ThemeScope.colors.primary; anchors.verticalCenter: parent.verticalCenter }
                EmojiText {
                    width: column.width - 16 - 20 - 12 - 12 - 20 - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: body.noticeTitle
                    font: body.ThemeScope.fonts.font(8, true)
                    color: body.ThemeScope.colors.onSurface
                }
                GlyphIcon { glyph: "arrowForward"; size: 20; color: body.ThemeScope.colors.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
            }
        }

        CommonCard {
            anchors.horizontalCenter: parent.horizontalCenter
            width: pill.width + 24
            height: 48
            radius: 24
            accessibleName: body.nodeText
            onClicked: body.nodeTapped()
            Row {
                id: pill
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                CountryBadge { name: body.nodeName; diameter: 32; anchors.verticalCenter: parent.verticalCenter }
                EmojiText {
                    width: Math.min(220, implicitWidth)
                    anchors.verticalCenter: parent.verticalCenter
                    text: body.nodeText
                    font: body.ThemeScope.fonts.font(8, true)
                    color: body.ThemeScope.colors.onSurface
                }
                GlyphIcon { glyph: "arrowForward"; size: 18; color: body.ThemeScope.colors.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
            }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: chip.width + 24
            height: 30
            radius: 15
            color: Qt.rgba(body.statusColor.r, body.statusColor.g, body.statusColor.b, 0.12)
            Row {
                id: chip
                anchors.centerIn: parent
                spacing: 8
                Rectangle { width: 7; height: 7; radius: 3.5; color: body.statusColor; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: body.statusText
                    textFormat: Text.PlainText
                    font: body.ThemeScope.fonts.font(9, true)
                    color: body.statusColor
                }
            }
        }

        HomePowerButton {
            anchors.horizontalCenter: parent.horizontalCenter
            running: body.running
            busy: body.busy
            label: body.connectLabel
            onTapped: body.powerTapped()
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: body.connectLabel
            textFormat: Text.PlainText
            font: body.ThemeScope.fonts.font(6, true)
            color: body.ThemeScope.colors.onSurface
        }

        // The pill holds its segments beside the card, not in it: a static
        // card's own button is disabled, and so would be all within it.
        VelnorCard {
            objectName: "homeViewModeSwitch"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            height: 48
            radius: 24
            padding: 4
            Row {
                Repeater {
                    model: [false, true]
                    // A segment is a button (a Tab stop with the kit's ring, Space
                    // or Return chooses it) read as a radio button; a press on
                    // the highlighted one does nothing, and it stays a Tab stop
                    // (the keys stay on a segment once it is chosen).
                    delegate: KitButton {
                        id: segment
                        required property bool modelData
                        readonly property bool highlighted: segment.modelData === body.globalMode
                        readonly property string label: segment.modelData ? body.globalModeText : body.ruleModeText
                        objectName: segment.modelData ? "homeViewGlobalMode" : "homeViewRuleMode"
                        width: 136; height: 40
                        kind: KitButton.Text
                        radius: 20
                        fillContent: true
                        backgroundColor: segment.highlighted ? body.ThemeScope.colors.primary : "transparent"
                        foregroundColor: segment.highlighted ? body.ThemeScope.colors.onPrimary : body.ThemeScope.colors.onSurfaceVariant
                        onClicked: if (!segment.highlighted) body.modeChosen(segment.modelData)
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: segment.label
                        Accessible.checkable: true
                        Accessible.checked: segment.highlighted
                        contentItem: Text {
                            text: segment.label
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font: body.ThemeScope.fonts.font(9, segment.highlighted)
                            color: segment.highlighted ? body.ThemeScope.colors.onPrimary : body.ThemeScope.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }

        VelnorSubscriptionCard {
            objectName: "homeViewSubscription"
            width: parent.width
            visible: body.card !== null
            card: body.card
            onStoreRequested: body.storeRequested()
        }
    }
}
