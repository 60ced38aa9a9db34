/*
 * Builds the four navigation items on request and hands out the single object that owns the page
 * factory.
 */
#include "velnor/screens/home/navigation.h"

Navigation &Navigation::instance()
{
    static Navigation navigation;
    return navigation;
}

Navigation &navigation()
{
    return Navigation::instance();
}

std::vector<NavigationItem> Navigation::getItems()
{
    const auto item = [this](const char *glyph, PageLabel label) {
        NavigationItem entry;
        entry.glyph = glyph;
        entry.label = label;
        // The factory is looked up when the builder runs, not when the item is made, so items made
        // before setPageFactory still use it.
        entry.builder = records::RecordFunction<QQuickItem *()>([this, label]() -> QQuickItem * {
            return _pageFactory ? _pageFactory(label) : nullptr;
        });
        entry.modes = {NavigationItemMode::mobile, NavigationItemMode::desktop};
        return entry;
    };
    return {item(homeGlyph, PageLabel::home), item(serversGlyph, PageLabel::servers), item(storeGlyph, PageLabel::store),
            item(accountGlyph, PageLabel::account)};
}
