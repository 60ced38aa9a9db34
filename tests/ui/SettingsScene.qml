// A settings page in miniature: binds to fields of the settings record through
// its adapter, as the settings screens do.
import QtQuick

Item {
    required property var config

    readonly property int mixedPort: config.patchClashConfig.mixedPort
    readonly property bool tunEnabled: config.patchClashConfig.tun.enable
    readonly property string themeMode: config.themeProps.themeMode
    readonly property var excludedNetworks: config.excludeSSIDs
    readonly property var profileId: config.currentProfileId
    readonly property string firstHost: config.patchClashConfig.hosts.length > 0
                                        ? config.patchClashConfig.hosts[0].key + " " + config.patchClashConfig.hosts[0].value
                                        : ""
}
