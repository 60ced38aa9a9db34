// The power-button home view: the page of the navigation item home, on its
// model (the app's state). Signed in, the page scaffold with the brand title
// over the centred column (notice, server, status, power button, mode
// switch and the subscription card); signed out, the welcome panel in its
// place.
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

Item {
    id: view
    required property VelnorHomeViewModel model

    Component { id: plansPage; VelnorPlansPage {} }

    CommonScaffold {
        objectName: "homeViewPage"
        anchors.fill: parent
        visible: !view.model.signedOut
        titleWidget: VelnorBrandTitle {}

        HomeViewBody {
            id: body
            topMargin: body.PageInsets.contentTopPadding
            bottomMargin: body.PageInsets.bottomInset
            running: view.model.running
            busy: view.model.busy
            status: view.model.status
            statusText: view.model.statusText
            connectLabel: view.model.connectLabel
            nodeName: view.model.nodeName
            nodeText: view.model.nodeText
            hasNotice: view.model.hasNotice
            noticeTitle: view.model.noticeTitle
            globalMode: view.model.globalMode
            ruleModeText: view.model.ruleModeText
            globalModeText: view.model.globalModeText
            card: view.model.subscriptionCard
            onPowerTapped: view.model.toggle()
            onNodeTapped: view.model.openServers()
            onNoticeTapped: view.model.openNotice()
            onModeChosen: global => view.model.chooseGlobalMode(global)
            onStoreRequested: BaseNavigator.push(view, plansPage)
        }
    }

    VelnorWelcomeLoader {
        objectName: "homeViewWelcome"
        anchors.fill: parent
        signedOut: view.model.signedOut
    }
}
