// The navigation items and the page label the application state shows with them.
#include "velnor/screens/home/navigation.h"

#include "providers/app_state.h"
#include "providers/shell_state.h"

#include <gtest/gtest.h>

// Checks the items themselves, then the label the providers derive from them, and last the page
// factory. The navigation object and the shell services are shared by the whole process, so the
// test puts back what it changes.
TEST(NavigationItems, FourDestinationsInBothLayoutsAndTheShownLabel)
{
    EXPECT_EQ(&navigation(), &Navigation::instance());
    const std::vector<NavigationItem> items = navigation().getItems();
    // An assertion, because the loop below indexes four items.
    ASSERT_EQ(items.size(), 4u);
    const PageLabel labels[] = {PageLabel::home, PageLabel::servers, PageLabel::store, PageLabel::account};
    const char *glyphs[] = {"shieldKeyhole", "globe", "star", "accountCircle"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].label, labels[i]);
        EXPECT_EQ(items[i].glyph, glyphs[i]);
        EXPECT_FALSE(items[i].path);
        EXPECT_EQ(items[i].modes, (std::vector<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
        // Without a page factory no page is made.
        EXPECT_EQ(items[i].builder(), nullptr);
    }
    EXPECT_EQ(items[0].toString(), "NavigationItem(glyph: shieldKeyhole, label: PageLabel.home, builder: Closure, "
                                   "path: null, modes: [NavigationItemMode.mobile, NavigationItemMode.desktop])");

    // Before start-up stores the navigation object: no items, the label itself.
    NavigationService *before = shellServices().navigation;
    // The earlier pointer is kept in before and restored further down, so other tests find the
    // service as it was.
    shellServices().navigation = nullptr;
    {
        state::ProviderContainer container;
        container.notifier(currentPageLabelProvider)->setState(PageLabel::dashboard);
        EXPECT_TRUE(container.read(navigationItemsStateProvider).value.empty());
        EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::dashboard);
    }
    shellServices().navigation = &navigation();
    {
        state::ProviderContainer container;
        // A narrow and a wide view both list all four items.
        for (const double width : {600.0, 1280.0}) {
            container.notifier(viewSizeProvider)->setState(LayoutSize{width, 800});
            EXPECT_EQ(container.read(currentNavigationItemsStateProvider).value.size(), 4u) << width;
        }
        // The dashboard is not among the four items, so the shown label falls back to home; store
        // is one of them and stays.
        container.notifier(currentPageLabelProvider)->setState(PageLabel::dashboard);
        EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::home);
        container.notifier(currentPageLabelProvider)->setState(PageLabel::store);
        EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::store);
    }
    shellServices().navigation = before;

    int made = 0;
    navigation().setPageFactory([&](PageLabel label) -> QQuickItem * {
        // The comparison adds 1 only for servers, so a count of 1 shows that the second item's
        // builder passes its own label.
        made += label == PageLabel::servers;
        return nullptr;
    });
    navigation().getItems()[1].builder();
    EXPECT_EQ(made, 1);
    // The factory captures the local made by reference and must not outlive this test.
    navigation().setPageFactory({});
}
