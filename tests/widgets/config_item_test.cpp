// The settings rows over the real settings notifiers: which user actions
// reach the writer, which rows hear a change, and a throwing writer.
#include "common/print.h"
#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "widgets/config_item/config_item.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// One row per kind over the app settings; every write is recorded and then
// stored through the notifier.
class ConfigRows : public ::testing::Test {
protected:
    // English is loaded because the tests compare titles, subtitles and a log line word for word.
    void SetUp() override { AppLocalizations::load(LocaleValue(QStringLiteral("en"))); }

    ConfigItem *toggle()
    {
        return ConfigToggleItem{
            selectOf(appSettingProvider, [](const AppSettingProps &p) { return p.autoLaunch; }),
            [](const AppLocalizations &l) { return l.autoLaunch(); },
            [this](state::ProviderContainer &c, const bool &on) {
                // Recorded before the possible throw, so writes also holds attempts that failed.
                writes.push_back(QVariant(on));
                if (failWith)
                    throw std::runtime_error(failWith);
                c.notifier(appSettingProvider)->update([&](AppSettingProps p) { p.autoLaunch = on; return p; });
            }}
            .make(container, &owner);
    }
    // A choice is an index into the list debug, info, error: change(0) writes debug, and change(7)
    // matches no entry.
    ConfigItem *options()
    {
        return ConfigOptionsItem<LogLevel>{
            selectOf(patchClashConfigProvider, [](const PatchClashConfig &p) { return p.logLevel; }),
            [](const AppLocalizations &l) { return l.logLevel(); },
            [this](state::ProviderContainer &c, const LogLevel &level) {
                writes.push_back(QVariant(int(level)));
                c.notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) { p.logLevel = level; return p; });
            },
            {LogLevel::debug, LogLevel::info, LogLevel::error},
            [](const LogLevel &level) { return QString::number(int(level)); }}
            .make(container, &owner);
    }
    // The validator accepts text that starts with "http", and the function after it trims what was
    // typed. allowEmpty decides whether a blank text may be stored.
    ConfigItem *text(bool allowEmpty)
    {
        return ConfigTextItem{
            selectOf(appSettingProvider, [](const AppSettingProps &p) { return QString::fromStdString(p.testUrl); }),
            [](const AppLocalizations &l) { return l.testUrl(); },
            [this](state::ProviderContainer &c, const QString &url) {
                writes.push_back(QVariant(url));
                c.notifier(appSettingProvider)->update([&](AppSettingProps p) { p.testUrl = url.toStdString(); return p; });
            },
            64,
            false,
            [](const QString &t, const AppLocalizations &) -> std::optional<QString> {
                if (t.startsWith(QLatin1String("http")))
                    return std::nullopt;
                return QStringLiteral("bad url");
            },
            [](const QString &t) -> std::optional<QString> { return t.trimmed(); },
            allowEmpty}
            .make(container, &owner);
    }
    ConfigItem *list()
    {
        // The store keeps std::string while the row works with QStringList, so the selector
        // converts one way and the writer the other.
        return ConfigListEditItem{
            selectOf(excludeSSIDsProvider,
                     [](const std::vector<std::string> &names) {
                         QStringList out;
                         for (const auto &name : names)
                             out.push_back(QString::fromStdString(name));
                         return out;
                     }),
            [](const AppLocalizations &l) { return l.none(); },
            [this](state::ProviderContainer &c, const QStringList &names) {
                writes.push_back(QVariant(names));
                std::vector<std::string> stored;
                for (const QString &name : names)
                    stored.push_back(name.toStdString());
                c.notifier(excludeSSIDsProvider)->update([&](const std::vector<std::string> &) { return stored; });
            },
            32,
            {}}
            .make(container, &owner);
    }

    // Declared before owner and so destroyed after it: whatever owner holds goes while the
    // container still exists.
    state::ProviderContainer container;
    QObject owner;
    QVariantList writes;
    // While this is null the toggle's writer succeeds; otherwise it throws an error with this
    // text.
    const char *failWith = nullptr;
};

TEST_F(ConfigRows, WriterCallsByAction)
{
    ConfigItem *t = toggle();
    ConfigItem *o = options();
    ConfigItem *x = text(false);
    ConfigItem *l = list();
    // Read before the steps begin, so that submitting it later is a submission of the value
    // already stored.
    const QString url = x->value().toString();

    // The steps share one set of rows and run in order. "Same list again" means something just
    // because the step before it stored that list, so moving a step can change what it proves.
    struct Step {
        const char *what;
        std::function<void()> act;
        QVariantList expected; // the writes this action makes
    };
    // Toggle and options write even when the value stays the same, whereas text and list compare
    // first and skip an unchanged value. Text is compared after trimming, so added spaces are no
    // change, but a new order of the list is one. An invalid QVariant means the dialog was
    // cancelled, which differs from submitting an empty text.
    const Step steps[] = {
        {"toggle on", [&] { t->change(true); }, {QVariant(true)}},
        {"toggle to the same value still writes", [&] { t->change(true); }, {QVariant(true)}},
        {"option chosen", [&] { o->change(0); }, {QVariant(int(LogLevel::debug))}},
        {"current option chosen again", [&] { o->change(0); }, {QVariant(int(LogLevel::debug))}},
        {"option out of range", [&] { o->change(7); }, {}},
        {"text cancelled", [&] { x->submitText(QVariant()); }, {}},
        {"text unchanged", [&] { x->submitText(url); }, {}},
        {"text differs only by spaces", [&] { x->submitText("  " + url + " "); }, {}},
        {"text of spaces refused", [&] { x->submitText(QStringLiteral("   ")); }, {}},
        {"text failing the validator", [&] { x->submitText(QStringLiteral("ftp://a")); }, {}},
        {"new text, trimmed", [&] { x->submitText(QStringLiteral(" http://a ")); }, {QVariant(QStringLiteral("http://a"))}},
        {"list unchanged", [&] { l->submitList({}); }, {}},
        {"list added", [&] { l->submitList({"a", "b"}); }, {QVariant(QStringList{"a", "b"})}},
        {"same list again", [&] { l->submitList({"a", "b"}); }, {}},
        {"list reordered", [&] { l->submitList({"b", "a"}); }, {QVariant(QStringList{"b", "a"})}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Emptied before the action, so expected lists the writes of this step alone.
        writes.clear();
        step.act();
        EXPECT_EQ(writes, step.expected);
    }
    EXPECT_TRUE(t->value().toBool());
    EXPECT_EQ(o->value().toInt(), 0);
    EXPECT_EQ(x->value().toString(), QStringLiteral("http://a"));
    EXPECT_EQ(l->subtitle(), QStringLiteral("2 items"));
}

TEST_F(ConfigRows, TextValidationAndSubtitles)
{
    ConfigItem *strict = text(false);
    ConfigItem *lenient = text(true);
    // The check for emptiness comes before the validator, which would have answered "bad url" for
    // a blank text.
    EXPECT_EQ(strict->validate(QStringLiteral("   ")), strict->title() + QStringLiteral(" cannot be empty"));
    EXPECT_EQ(strict->validate(QStringLiteral("ftp://x")), QStringLiteral("bad url"));
    // The text begins with a space, so it passes the "http" test just because it is trimmed before
    // it is validated.
    EXPECT_EQ(strict->validate(QStringLiteral(" http://x ")), QString());
    // Where empty text is allowed, the validator is not given a say; it would refuse an empty text
    // for not starting with "http".
    EXPECT_EQ(lenient->validate(QStringLiteral("   ")), QString());

    writes.clear();
    lenient->submitText(QStringLiteral("  "));
    // The spaces are trimmed away, and the empty text that is left differs from the stored
    // address, so it is written.
    EXPECT_EQ(writes, QVariantList{QVariant(QString())});
    EXPECT_EQ(lenient->subtitle(), QString());
    writes.clear();
    lenient->submitText(QString()); // already empty: nothing to write
    EXPECT_TRUE(writes.isEmpty());

    ConfigItem *l = list();
    EXPECT_EQ(l->subtitle(), QStringLiteral("None"));
    l->submitList({"one"});
    // One entry takes the singular; the test above sees "2 items" for two.
    EXPECT_EQ(l->subtitle(), QStringLiteral("1 item"));
}

TEST_F(ConfigRows, RowHearsOnlyItsOwnValue)
{
    ConfigItem *t = toggle();
    ConfigItem *x = text(false);
    ConfigItem *o = options();
    // The spies are attached once the rows exist, so they count later changes and nothing from
    // building the rows.
    QSignalSpy toggleSpy(t, &ConfigItem::valueChanged);
    QSignalSpy textSpy(x, &ConfigItem::valueChanged);
    QSignalSpy optionsSpy(o, &ConfigItem::valueChanged);

    // Another field of the same record.
    container.notifier(appSettingProvider)->update([](AppSettingProps p) { p.silentLaunch = !p.silentLaunch; return p; });
    // Both rows read from the record that was just changed, but their selected fields kept their
    // values, so neither is told.
    EXPECT_EQ(toggleSpy.count(), 0);
    EXPECT_EQ(textSpy.count(), 0);

    t->change(true);
    EXPECT_EQ(toggleSpy.count(), 1);
    EXPECT_EQ(t->rebuilds(), 1);
    EXPECT_EQ(textSpy.count(), 0);
    t->change(true); // written again, the same value: no rebuild
    EXPECT_EQ(t->rebuilds(), 1);

    x->submitText(QStringLiteral("http://b"));
    EXPECT_EQ(textSpy.count(), 1);
    // Still 1: neither the repeated write of true nor the new address in the same record reached
    // the toggle row.
    EXPECT_EQ(toggleSpy.count(), 1);
    EXPECT_EQ(optionsSpy.count(), 0);
}

TEST_F(ConfigRows, ThrowingWriterIsCaughtAndLogged)
{
    ConfigItem *t = toggle();
    QSignalSpy spy(t, &ConfigItem::valueChanged);
    failWith = "disk full";
    std::string log;
    // The sink writes into the local log, so the earlier sink has to be put back before log goes
    // out of scope.
    const CommonPrint::Sink before = CommonPrint::setSink([&](std::string_view line) { log += line; });
    EXPECT_NO_THROW(t->change(true));
    CommonPrint::setSink(before);
    // The line is made of the row's title and the text of the exception, so it tells which setting
    // failed and why.
    EXPECT_NE(log.find("Auto launch failed: disk full"), std::string::npos) << log;
    EXPECT_FALSE(t->value().toBool());
    EXPECT_EQ(spy.count(), 1); // told to show the stored value again
    // rebuilds() counts changes of the stored value. A failed write signals valueChanged without
    // raising it.
    EXPECT_EQ(t->rebuilds(), 0);

    // A failure leaves nothing behind in the row: the next write goes through as usual.
    failWith = nullptr;
    t->change(true);
    EXPECT_TRUE(t->value().toBool());
}

} // namespace
