// The account page: the welcome panel while nobody is signed in; else "My
// account" with the loading ring, the session error (retry, switch route,
// log out keeping the profile) or the signed-in view: the user, the
// subscription card, the menu (orders, referrals, the app's advanced settings
// when it has them, version) and "Log out".
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    readonly property VelnorAccountPageModel model: account

    VelnorAccountPageModel {
        id: account
        onPopToFirstRequested: VelnorNav.popToFirst(root)
    }

    Component { id: plansPage; VelnorPlansPage {} }
    Component { id: ordersPage; VelnorOrdersPage {} }
    Component { id: invitePage; VelnorInvitePage {} }
    Component { id: selectorDialog; VelnorRouteSelector {} }

    function openRouteSelector() {
        FloatingDialog.show(root, selectorDialog, {screen: root});
    }

    VelnorWelcome {
        anchors.fill: parent
        visible: account.view === "welcome"
    }

    VelnorPage {
        anchors.fill: parent
        visible: account.view !== "welcome"
        title: account.title
        maxContentWidth: 560
        // Also from the session error and while loading: a pull reloads the user.
        canRefresh: true
        refreshing: account.refreshing
        onRefreshRequested: account.refresh()

        Item {
            width: parent ? parent.width : 0
            height: 96 + 48 + 96
            visible: account.view === "loading"
            CommonCircleLoading {
                anchors.centerIn: parent
                side: 48
            }
        }

        // The session error and its ways out.
        Column {
            width: parent ? parent.width : 0
            visible: account.view === "error"
            spacing: 12
            VelnorErrorBanner {
                width: parent.width
                text: account.sessionError
            }
            VelnorPrimaryButton {
                width: parent.width
                text: VelnorTexts.tr("重试", "Retry")
                onClicked: account.retryUser()
            }
            VelnorTextButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: VelnorTexts.tr("切换服务器线路", "Switch server route")
                onClicked: root.openRouteSelector()
            }
            VelnorTextButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: VelnorTexts.tr("登出", "Log out")
                onClicked: account.logoutKeepingProfile()
            }
        }

        // The signed-in view.
        Item {
            width: parent ? parent.width : 0
            height: 56
            visible: account.view === "signedIn"
            Rectangle {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                radius: 24
                color: Qt.rgba(ThemeScope.colors.primary.r, ThemeScope.colors.primary.g, ThemeScope.colors.primary.b, 0.14)
                Text {
                    anchors.centerIn: parent
                    text: account.avatarLetter
                    textFormat: Text.PlainText
                    font: ThemeScope.fonts.font(6, true)
                    color: ThemeScope.colors.primary
                }
            }
            Column {
                x: avatar.width + 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x
                spacing: 2
                Text {
                    objectName: "accountEmail"
                    width: parent.width
                    text: account.email
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: ThemeScope.fonts.font(7, true)
                    color: ThemeScope.colors.onSurface
                }
                Text {
                    visible: text !== ""
                    text: account.joinedText
                    textFormat: Text.PlainText
                    font: ThemeScope.fonts.font(11)
                    color: ThemeScope.colors.onSurfaceVariant
                }
            }
        }
        VelnorAsyncState {
            width: parent ? parent.width : 0
            visible: account.view === "signedIn" && (account.subscriptionStatus === "loading" || account.subscriptionStatus === "error")
            status: account.subscriptionStatus
            error: account.subscriptionError
            onRetry: account.retrySubscription()
        }
        VelnorSubscriptionCard {
            objectName: "subscriptionCard"
            width: parent ? parent.width : 0
            visible: account.view === "signedIn" && account.subscriptionStatus === "data"
            card: account.subscriptionCard
            onStoreRequested: BaseNavigator.push(root, plansPage)
        }
        VelnorCard {
            width: parent ? parent.width : 0
            visible: account.view === "signedIn"
            padding: 6
            spacing: 0
            VelnorMenuRow {
                width: parent ? parent.width : 0
                text: VelnorTexts.tr("我的订单", "My orders")
                glyph: "orderList"
                onClicked: Sheets.showExtend(root, ordersPage)
            }
            VelnorMenuRow {
                width: parent ? parent.width : 0
                text: VelnorTexts.tr("邀请奖励", "Referrals")
                glyph: "link"
                onClicked: Sheets.showExtend(root, invitePage)
            }
            VelnorMenuRow {
                objectName: "advancedSettingsRow"
                width: parent ? parent.width : 0
                visible: VelnorNav.hasAdvancedSettings()
                text: VelnorTexts.tr("高级设置", "Advanced settings")
                glyph: "gear"
                onClicked: VelnorNav.openAdvancedSettings(root)
            }
            VelnorMenuRow {
                width: parent ? parent.width : 0
                text: VelnorTexts.tr("当前版本", "Version")
                glyph: "info"
                trailingText: account.versionText
                chevron: false
            }
        }
        VelnorTextButton {
            objectName: "logoutButton"
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            visible: account.view === "signedIn"
            danger: true
            text: VelnorTexts.tr("退出登录", "Log out")
            onClicked: account.logout()
        }
    }
}
