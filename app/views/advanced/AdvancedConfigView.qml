// The advanced configuration page (a simple scaffold): one section of three rows that open the
// network page, the DNS override page and the added rules. "DNS" is the
// same in every language.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

BaseScaffold {
    id: root
    readonly property AdvancedConfigModel model: AdvancedConfigModel {}

    title: AppLocalizations.advancedConfig

    Component { id: networkPage; NetworkView {} }
    Component { id: dnsPage; DnsView {} }
    Component { id: addedRulesPage; AddedRulesView {} }

    Flickable {
        id: scroller
        anchors.fill: parent
        topMargin: scroller.PageInsets.contentTopPadding
        bottomMargin: scroller.PageInsets.bottomInset + 16
        contentHeight: section.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ListSection {
            id: section
            x: 16
            width: scroller.width - 32

            ListItem {
                objectName: "networkItem"
                form: ListItem.Open
                title: AppLocalizations.network
                page: networkPage
                leadingItem: GlyphIcon { glyph: "networkGlobe"; size: 22; color: root.ThemeScope.colors.primary }
            }
            ListItem {
                objectName: "dnsItem"
                form: ListItem.Open
                title: root.model.dnsTitle
                page: dnsPage
                leadingItem: GlyphIcon { glyph: "server"; size: 22; color: root.ThemeScope.colors.primary }
            }
            ListItem {
                objectName: "addedRulesItem"
                form: ListItem.Open
                title: AppLocalizations.addedRules
                page: addedRulesPage
                leadingItem: GlyphIcon { glyph: "ruleList"; size: 22; color: root.ThemeScope.colors.primary }
            }
        }
    }
}
