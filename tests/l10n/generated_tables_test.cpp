// The data file is the one source of the texts: the generated key set, both tables and every
// accessor must give exactly what it says, for every key.
#include "l10n_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_object.h"
#include "l10n/messages_en.h"
#include "l10n/messages_zh_CN.h"

#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

json loadData()
{
    QFile file(QStringLiteral(VELNOR_SOURCE_DIR "/app/l10n/messages.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return json::parse(file.readAll().toStdString());
}

QString q(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Sample arguments chosen to catch faults: a large number (grouping), texts holding "%1"
// and "%2" (re-substitution by chained QString::arg), braces and a line break.
QVariant sampleArg(const std::string &type, int index, qint64 count)
{
    if (type == "int")
        return index == 0 ? QVariant(count) : QVariant(qint64(1234567 + index));
    if (type == "text")
        return QVariant(u"%2 t\u00e9xt{%1}\n"_s + QString::number(index));
    return QVariant(u"any%2"_s + QString::number(index));
}

QString argText(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong ? QString::number(v.toLongLong()) : v.toString();
}

// Fills "{name}" places of a template in one pass.
QString render(const json &entry, const json &text, const QList<QVariant> &args)
{
    QString tmpl;
    if (text.is_object()) {
        const bool one = args.front().toLongLong() == 1;
        tmpl = q(text[one ? "one" : "other"]);
    } else {
        tmpl = q(text);
    }
    QString out;
    static const QRegularExpression place(u"\\{([A-Za-z0-9]+)\\}"_s);
    qsizetype last = 0;
    for (auto it = place.globalMatch(tmpl); it.hasNext();) {
        auto m = it.next();
        out += tmpl.mid(last, m.capturedStart() - last);
        int index = 0;
        for (const auto &a : entry["args"]) {
            if (q(a["name"]) == m.captured(1))
                break;
            ++index;
        }
        out += argText(args.at(index));
        last = m.capturedEnd();
    }
    return out + tmpl.mid(last);
}

QList<QVariant> samples(const json &entry, qint64 count)
{
    QList<QVariant> args;
    if (!entry.contains("args"))
        return args;
    int i = 0;
    for (const auto &a : entry["args"])
        args.append(sampleArg(a["type"].get<std::string>(), i++, count));
    return args;
}

MessageArgs toMessageArgs(const QList<QVariant> &args)
{
    MessageArgs out;
    for (const QVariant &v : args)
        out.append(MessageArg(v));
    return out;
}

// Reads a fixed text's property of the QML object by name, or formats a
// parameterised message through the function QML calls.
QString callAccessor(AppLocalizationsObject &object, const QString &key, const json &entry, const QList<QVariant> &args)
{
    const QMetaObject *meta = object.metaObject();
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    EXPECT_GE(index, 0) << key.toStdString();
    if (!entry.contains("args"))
        return index < 0 ? QString() : meta->property(index).read(&object).toString();
    EXPECT_EQ(index < 0 ? QMetaType() : meta->property(index).metaType(), QMetaType::fromType<QJSValue>());
    return object.formatMessage(key, args.value(0), args.value(1), args.value(2));
}

} // namespace

TEST_F(L10nTest, KeySetAndTablesMatchTheDataFile)
{
    const json data = loadData();
    ASSERT_EQ(data.size(), 625u);
    ASSERT_EQ(messageKeys().size(), data.size());
    const MessageLookupBase *tables[] = {&messages_en::table(), &messages_zh_CN::table()};
    int functions = 0, read = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const json &entry = data[i];
        const QString key = q(entry["key"]);
        const int arity = entry.contains("args") ? int(entry["args"].size()) : 0;
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(QString::fromUtf8(messageKeys()[i].key), key);
        EXPECT_EQ(messageKeys()[i].arity, arity);
        EXPECT_EQ(messageKeys()[i].read, entry.value("read", true));
        functions += arity > 0;
        read += entry.value("read", true);
        for (const MessageLookupBase *table : tables) {
            const Message *message = table->find(key);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->isFunction(), arity > 0);
            EXPECT_EQ(message->arity(), arity);
        }
    }
    EXPECT_EQ(functions, 58);
    EXPECT_EQ(read, 270);
    for (const MessageLookupBase *table : tables)
        EXPECT_EQ(table->messages().size(), 625);
    EXPECT_EQ(messages_en::table().localeName(), u"en"_s);
    EXPECT_EQ(messages_zh_CN::table().localeName(), u"zh_CN"_s);
    // Message functions are numbered in key order.
    EXPECT_EQ(messages_en::MessageLookup::m0(3, 4), u"3 to add, 4 skipped as existing"_s);
    EXPECT_EQ(messages_en::MessageLookup::m57(1), u"1y ago"_s);
    EXPECT_EQ(messages_zh_CN::MessageLookup::m1(u"x"_s), u"清除数据失败：x"_s);
}

TEST_F(L10nTest, EveryTableTextAndAccessorIsTheDataFilesText)
{
    const json data = loadData();
    AppLocalizationsObject object;
    struct Pass {
        const char *locale; // nullptr: nothing loaded yet
        const char *column;
        const MessageLookupBase *table;
    };
    const Pass passes[] = {
        {nullptr, "en", &messages_en::table()},
        {"zh_CN", "zh_CN", &messages_zh_CN::table()},
        {"en", "en", &messages_en::table()},
        {"ja_JP", "en", nullptr}, // no table: every accessor falls back to its English text
    };
    for (const Pass &pass : passes) {
        if (pass.locale)
            AppLocalizations::load(*getLocaleForString(QString::fromUtf8(pass.locale)));
        for (const json &entry : data) {
            const QString key = q(entry["key"]);
            SCOPED_TRACE(key.toStdString() + " / " + (pass.locale ? pass.locale : "none"));
            for (qint64 count : {qint64(0), qint64(1), qint64(2), qint64(1234567)}) {
                const QList<QVariant> args = samples(entry, count);
                const QString expected = render(entry, entry[pass.column], args);
                if (pass.table) {
                    EXPECT_EQ(pass.table->find(key)->evaluate(toMessageArgs(args)), expected);
                }
                EXPECT_EQ(callAccessor(object, key, entry, args), expected);
                if (!entry.contains("args"))
                    break;
            }
        }
    }
}
