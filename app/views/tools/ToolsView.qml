// The tools page: the language choice and the rows that open the advanced
// configuration and the general page, in one section with its footer.
// Texts come from the model and follow the locale at once. The list comes
// back at the scroll position it was left at (kept under "tools" while the
// app runs).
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

        // The distance scrolled from the list's start, kept under "tools".
        // A page built again asks for the kept distance until its list is
        // long enough to show it there (its rows and footer lay out after
        // the page is made) or until the user scrolls first; only then does
        // it keep its own distance again. A page leaving the window (no
        // longer visible, its insets gone) keeps nothing.
        readonly property real scrolled: scroller.contentY + scroller.topMargin
        property bool restoring: ScrollPositions.holds("tools")
        function restore() {
            if (!scroller.restoring || scroller.height <= 0 || scroller.contentHeight <= 0)
                return;
            const wanted = ScrollPositions.position("tools", 0);
            // Worked out here, not in a binding: the handlers below run
            // before a binding on the same properties is brought up to date.
            const room = Math.max(0, scroller.contentHeight + scroller.topMargin + scroller.bottomMargin - scroller.height);
            const reachable = Math.min(wanted, room);
            scroller.contentY = reachable - scroller.topMargin;
            if (reachable >= wanted)
                scroller.restoring = false;
        }
        onContentHeightChanged: scroller.restore()
        onHeightChanged: scroller.restore()
        onTopMarginChanged: scroller.restore()
        onBottomMarginChanged: scroller.restore()
        Component.onCompleted: scroller.restore()
        onMovementStarted: scroller.restoring = false
        onScrolledChanged: {
            if (!scroller.restoring && scroller.visible && scroller.height > 0 && scroller.contentHeight > 0)
                ScrollPositions.remember("tools", scroller.scrolled);
        }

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
