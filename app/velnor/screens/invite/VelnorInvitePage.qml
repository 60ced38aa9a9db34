// The referral page: the commission figures, then the invite codes with
// their visits (a tap copies the code's registration link); the bar's
// plus action makes a new code.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorPage {
    id: root
    readonly property VelnorInvitePageModel model: invite

    title: invite.title
    maxContentWidth: 560
    canRefresh: true
    refreshing: invite.refreshing
    onRefreshRequested: invite.retry()
    actions: [
        BarAction {
            glyph: "plus"
            tooltip: VelnorTexts.tr("生成邀请码", "Create invite code")
            onTriggered: invite.generate()
        }
    ]

    VelnorInvitePageModel { id: invite }

    VelnorAsyncState {
        objectName: "inviteState"
        width: parent ? parent.width : 0
        status: invite.status
        error: invite.error
        onRetry: invite.retry()
    }
    VelnorCard {
        width: parent ? parent.width : 0
        visible: invite.status === "data"
        spacing: 6
        Text {
            text: VelnorTexts.tr("可用佣金", "Available")
            textFormat: Text.PlainText
            font: ThemeScope.fonts.font(11)
            color: ThemeScope.colors.onSurfaceVariant
        }
        Text {
            text: invite.availableText
            textFormat: Text.PlainText
            font: ThemeScope.fonts.font(3, true)
            color: ThemeScope.colors.primary
        }
        Item { width: 1; height: 6 }
        Row {
            id: cells
            width: parent ? parent.width : 0
            Repeater {
                model: invite.stats
                delegate: Column {
                    id: cell
                    required property var modelData
                    width: cells.width / 4
                    spacing: 2
                    Text {
                        width: cell.width - 4
                        text: String(cell.modelData.label)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: ThemeScope.fonts.font(11)
                        color: ThemeScope.colors.onSurfaceVariant
                    }
                    Text {
                        width: cell.width - 4
                        text: String(cell.modelData.value)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: ThemeScope.fonts.font(9, true)
                        color: ThemeScope.colors.onSurface
                    }
                }
            }
        }
    }
    VelnorEmpty {
        width: parent ? parent.width : 0
        visible: invite.status === "data" && invite.codes.length === 0
        text: VelnorTexts.tr("暂无邀请码，点击右上角生成", "No invite codes yet. Create one from the top right")
    }
    VelnorSectionHeader {
        visible: invite.status === "data" && invite.codes.length > 0
        text: VelnorTexts.tr("我的邀请码", "My invite codes")
    }
    VelnorCard {
        width: parent ? parent.width : 0
        visible: invite.status === "data" && invite.codes.length > 0
        padding: 6
        spacing: 0
        Repeater {
            model: invite.codes
            delegate: KitButton {
                id: code
                required property var modelData
                required property int index
                objectName: "inviteCode" + code.index
                width: parent ? parent.width : 0
                height: 60
                kind: KitButton.Text
                fillContent: true
                radius: 16
                foregroundColor: ThemeScope.colors.onSurface
                onClicked: invite.copyLink(code.index)
                Accessible.role: Accessible.Button
                Accessible.name: String(code.modelData.code)
                // The visits and the date under the code are read after it.
                Accessible.description: String(code.modelData.detail)
                contentItem: Item {
                    implicitHeight: 44
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 36
                        Text {
                            width: parent.width
                            text: String(code.modelData.code)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: ThemeScope.fonts.font(9, true)
                            color: ThemeScope.colors.onSurface
                        }
                        Text {
                            width: parent.width
                            text: String(code.modelData.detail)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: ThemeScope.fonts.font(11)
                            color: ThemeScope.colors.onSurfaceVariant
                        }
                    }
                    GlyphIcon {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: "copy"
                        size: 20
                        color: ThemeScope.colors.onSurfaceVariant
                    }
                }
            }
        }
    }
}
