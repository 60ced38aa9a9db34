// The power-button home view: the page of the navigation item home, on its
// model (the app's state). Signed out, it is the welcome panel's place.
import QtQuick
import Velnor.Ui
import Velnor.Home

HomeViewBody {
    id: view
    required property VelnorHomeViewModel model
    visible: !view.model.signedOut
    running: view.model.running
    busy: view.model.busy
    status: view.model.status
    statusText: view.model.statusText
    connectLabel: view.model.connectLabel
    nodeName: view.model.nodeName
    nodeText: view.model.nodeText
    noticeTitle: view.model.noticeTitle
    globalMode: view.model.globalMode
    ruleModeText: view.model.ruleModeText
    globalModeText: view.model.globalModeText
    onPowerTapped: view.model.toggle()
    onNodeTapped: view.model.openServers()
    onNoticeTapped: view.model.openNotice()
    onModeChosen: global => view.model.chooseGlobalMode(global)
}
