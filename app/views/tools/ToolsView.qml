// The tools page: the language choice and the rows that open the advanced
// configuration and the general page, in one section with its footer.
// Texts come from the model and follow the locale at once.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property ToolsPageModel model: ToolsPageModel {}

    title: root.model.title

    Component { id: generalPage; GeneralView {} }
    Component { id: advancedPage; AdvancedConfigView {} }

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
            footer: root.model.footer

            ListItem {
                objectName: "localeItem"
                form: ListItem.Options
                title: AppLocalizations.language
                leadingItem: GlyphIcon { glyph: "speechBubble"; size: 22; color: root.ThemeScope.colors.primary }
                options: root.model.localeOptions
                value: root.model.locale
                // An unknown stored locale is shown by its own text.
                labelOf: option => {
                    const i = root.model.localeOptions.indexOf(option);
                    return i >= 0 ? root.model.localeOptionLabels[i] : root.model.localeLabel;
                }
                onChanged: option => root.model.setLocale(option)
            }
            ListItem {
                objectName: "advancedItem"
                form: ListItem.Open
                title: AppLocalizations.advancedConfig
                page: advancedPage
                leadingItem: GlyphIcon { glyph: "wrench"; size: 22; color: root.ThemeScope.colors.primary }
            }
            ListItem {
                objectName: "generalItem"
                form: ListItem.Open
                title: AppLocalizations.general
                page: generalPage
                leadingItem: GlyphIcon { glyph: "gear"; size: 22; color: root.ThemeScope.colors.primary }
            }
        }
    }
}
