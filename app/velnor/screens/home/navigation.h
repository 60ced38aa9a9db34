#pragma once
// The app's top-level destinations as navigation items: home, servers, store
// and account, each with its glyph, page label and page builder, shown in
// both layouts. The application state publishes them and derives the shown
// page label from them; no screen lays them out. A page builder makes its
// page through the page factory that the shell installs (none: no page).

#include "models/state_records.h"
#include "providers/shell_services.h"

#include <functional>
#include <vector>

class QQuickItem;

class Navigation : public NavigationService {
public:
    // Makes the page of a label (the item's key is the label).
    using PageFactory = std::function<QQuickItem *(PageLabel)>;

    // The one instance; every call gives the same object.
    static Navigation &instance();

    std::vector<NavigationItem> getItems() override;
    void setPageFactory(PageFactory factory) { _pageFactory = std::move(factory); }

    // The glyph names of the items, in order.
    static constexpr const char *homeGlyph = "shieldKeyhole";
    static constexpr const char *serversGlyph = "globe";
    static constexpr const char *storeGlyph = "star";
    static constexpr const char *accountGlyph = "accountCircle";

private:
    Navigation() = default;
    PageFactory _pageFactory;
};

// The navigation object, made on first read.
Navigation &navigation();
