// QML reads the app's texts through the AppLocalizations singleton; a bound text follows a
// change of locale without a restart, and the Chinese glyphs render.
#include "l10n_fixture.h"

#include "l10n/app_localizations.h"
#include "ui/kit_types.h"

#include "support/support.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// Pixels clearly darker than the white background: drawn glyphs.
int inkPixels(const QImage &image)
{
    // qGray runs from 0 for black to 255 for white. Faint antialiased edges of 128 and above are
    // not counted, and an empty image gives 0.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    return count;
}

} // namespace

TEST_F(L10nTest, BoundTextFollowsTheLocale)
{
    // Both calls come before the engine loads: the import of Velnor.Ui needs the registered types,
    // and the bindings are first evaluated with English loaded.
    UiKit::registerTypes();
    AppLocalizations::load(LocaleValue(u"en"_s));

    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        import Velnor.Ui
        Window {
            width: 320; height: 120; visible: true; color: "white"
            property alias label: label
            Text {
                id: label
                objectName: "label"
                anchors.centerIn: parent
                font.pixelSize: 48
                color: "black"
                text: AppLocalizations.search
            }
            Text {
                objectName: "count"
                text: AppLocalizations.itemsCount(1) + "|" + AppLocalizations.localeName + "|" + AppLocalizations.delete
            }
            // Bindings that read nothing but one message with arguments.
            Text { objectName: "items"; text: AppLocalizations.itemsCount(2) }
            Text { objectName: "seconds"; text: AppLocalizations.secondsCount(1) }
            Text { objectName: "server"; text: AppLocalizations.networkServerError(503) }
            Text { objectName: "failed"; text: AppLocalizations.networkRequestFailed("x") }
        }
    )");
    // The list is empty when the QML fails to load, so this stops the test before front() is
    // called.
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().front());
    ASSERT_NE(window, nullptr);
    auto *label = window->findChild<QQuickItem *>(u"label"_s);
    auto *count = window->findChild<QQuickItem *>(u"count"_s);
    ASSERT_TRUE(label && count);
    EXPECT_EQ(label->property("text").toString(), u"Search"_s);
    // One binding reads a message with an argument, a plain property and a text named after a
    // reserved word.
    EXPECT_EQ(count->property("text").toString(), u"1 item|en|Delete"_s);
    // The window must be on screen before its contents are grabbed for the Latin ink count.
    ASSERT_TRUE(testing_support::spinUntil([&] { return window->isExposed(); }));
    const int latinInk = inkPixels(window->grabWindow());

    // A missing item gives a text that matches no expectation, so the check fails with a readable
    // value instead of a null access.
    auto textOf = [&](const char *name) {
        auto *item = window->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item ? item->property("text").toString() : u"(missing)"_s;
    };
    // This object holds no locale of its own: it gives English here and Chinese after the next
    // load.
    const AppLocalizations texts;
    // The order must match the names in the loops below, which walk both lists with one index.
    const QString english[] = {texts.itemsCount(2), texts.secondsCount(1), texts.networkServerError(503),
                               texts.networkRequestFailed(u"x"_s)};
    EXPECT_EQ(textOf("items"), u"2 items"_s);
    EXPECT_EQ(textOf("seconds"), english[1]);
    EXPECT_EQ(textOf("server"), english[2]);

    AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
    // Read right after load with no event loop in between, so the bindings must update during the
    // call.
    EXPECT_EQ(label->property("text").toString(), u"搜索"_s);
    EXPECT_EQ(count->property("text").toString(), u"1 项|zh_CN|删除"_s);
    // Each of them follows the switch, and back.
    const QString chinese[] = {texts.itemsCount(2), texts.secondsCount(1), texts.networkServerError(503),
                               texts.networkRequestFailed(u"x"_s)};
    EXPECT_EQ(textOf("items"), u"2 项"_s);
    int i = 0;
    for (const char *name : {"items", "seconds", "server", "failed"}) {
        // If both languages gave the same text, a binding that never updated would pass the next
        // check.
        EXPECT_NE(chinese[i], english[i]) << name;
        EXPECT_EQ(textOf(name), chinese[i++]) << name;
    }
    // Switching back catches a binding that follows the first change and then stops.
    AppLocalizations::load(LocaleValue(u"en"_s));
    i = 0;
    for (const char *name : {"items", "seconds", "server", "failed"})
        EXPECT_EQ(textOf(name), english[i++]) << name;
    // Chinese again, for the picture taken below.
    AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));

    // Gives the scene time to draw the new text before the grab.
    testing_support::spinFor(std::chrono::milliseconds(50));
    const QImage shot = window->grabWindow();
    const QString path = QStringLiteral(VELNOR_BINARY_DIR "/l10n_search_zh_CN.png");
    EXPECT_TRUE(shot.save(path));
    // Two CJK glyphs at 48 px leave plenty of ink; a missing font draws nothing or boxes.
    EXPECT_GT(inkPixels(shot), 300);
    // The same amount of ink as before would suggest that the picture still shows "Search".
    EXPECT_NE(inkPixels(shot), latinInk);
}
