// The app's home screen on its model (the app's state): the map home, or
// the welcome panel over the whole screen while nobody is signed in. It
// opens the plans, account and server list pages over itself and the
// sign-in sheet.
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

Item {
    id: home
    objectName: "mapHome"
    required property VelnorMapHomeModel model

    Component { id: plansPage; VelnorPlansPage {} }
    Component { id: accountPage; VelnorAccountView {} }
    Component { id: serversPage; VelnorServersView {} }
    Component { id: loginPage; VelnorLoginPage {} }

    // The sign-in page as a form sheet (the connect control's way when
    // nobody is signed in).
    function openLoginSheet(): PageResult {
        return Sheets.showFormSheet(home, loginPage);
    }

    Component.onCompleted: {
        home.model.signInRequested.connect(home.openLoginSheet);
        home.model.plansRequested.connect(() => BaseNavigator.push(home, plansPage));
    }

    MapHomeBody {
        objectName: "mapHomeScreen"
        anchors.fill: parent
        visible: !home.model.signedOut
        running: home.model.running
        busy: home.model.busy
        highlightCode: home.model.highlightCode
        ipText: home.model.ipText
        hasNotice: home.model.hasNotice
        noticeTitle: home.model.noticeTitle
        nodeName: home.model.nodeName
        hasNode: home.model.hasNode
        barShowsNode: home.model.barShowsNode
        barText: home.model.barText
        runTimeText: home.model.runTimeText
        downloadText: home.model.downloadText
        uploadText: home.model.uploadText
        latencyText: home.model.latencyText
        onPlansTapped: BaseNavigator.push(home, plansPage)
        onAccountTapped: BaseNavigator.push(home, accountPage)
        onNoticeTapped: home.model.openNotice()
        onToggleTapped: home.model.toggle()
        // The location picker and the bar's server line.
        onServersTapped: BaseNavigator.push(home, serversPage)
    }

    VelnorWelcomeLoader {
        objectName: "mapHomeWelcome"
        anchors.fill: parent
        signedOut: home.model.signedOut
    }
}
