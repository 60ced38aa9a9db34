/*
 * Builds locale values from codes, Qt locales and settings texts, and writes them back as text.
 * Every value made from codes goes through one constructor, which replaces deprecated language and
 * region codes, so a value built from an old code equals one built from its replacement. Nothing
 * is validated and letter case is not changed; unlisted codes stay as they are.
 */
#include "l10n/locale_value.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Deprecated language subtags and their preferred values (IANA Language Subtag Registry).
const QHash<QString, QString> &deprecatedLanguages()
{
    // The lookup is a single, case-sensitive step: "iw" becomes "he" but "IW" stays. A replacement
    // is not looked up again, so a new entry must name the final code and not another key of this
    // table.
    static const QHash<QString, QString> map{
        {u"in"_s, u"id"_s},   {u"iw"_s, u"he"_s},   {u"ji"_s, u"yi"_s},   {u"jw"_s, u"jv"_s},
        {u"mo"_s, u"ro"_s},   {u"aam"_s, u"aas"_s}, {u"adp"_s, u"dz"_s},  {u"aue"_s, u"ktz"_s},
        {u"ayx"_s, u"nun"_s}, {u"bgm"_s, u"bcg"_s}, {u"bjd"_s, u"drl"_s}, {u"ccq"_s, u"rki"_s},
        {u"cjr"_s, u"mom"_s}, {u"cka"_s, u"cmr"_s}, {u"cmk"_s, u"xch"_s}, {u"coy"_s, u"pij"_s},
        {u"cqu"_s, u"quh"_s}, {u"drh"_s, u"khk"_s}, {u"drw"_s, u"prs"_s}, {u"gav"_s, u"dev"_s},
        {u"gfx"_s, u"vaj"_s}, {u"ggn"_s, u"gvr"_s}, {u"gti"_s, u"nyc"_s}, {u"guv"_s, u"duz"_s},
        {u"hrr"_s, u"jal"_s}, {u"ibi"_s, u"opa"_s}, {u"ilw"_s, u"gal"_s}, {u"jeg"_s, u"oyb"_s},
        {u"kgc"_s, u"tdf"_s}, {u"kgh"_s, u"kml"_s}, {u"koj"_s, u"kwv"_s}, {u"krm"_s, u"bmf"_s},
        {u"ktr"_s, u"dtp"_s}, {u"kvs"_s, u"gdj"_s}, {u"kwq"_s, u"yam"_s}, {u"kxe"_s, u"tvd"_s},
        {u"kzj"_s, u"dtp"_s}, {u"kzt"_s, u"dtp"_s}, {u"lii"_s, u"raq"_s}, {u"lmm"_s, u"rmx"_s},
        {u"meg"_s, u"cir"_s}, {u"mst"_s, u"mry"_s}, {u"mwj"_s, u"vaj"_s}, {u"myt"_s, u"mry"_s},
        {u"nad"_s, u"xny"_s}, {u"ncp"_s, u"kdz"_s}, {u"nnx"_s, u"ngv"_s}, {u"nts"_s, u"pij"_s},
        {u"oun"_s, u"vaj"_s}, {u"pcr"_s, u"adx"_s}, {u"pmc"_s, u"huw"_s}, {u"pmu"_s, u"phr"_s},
        {u"ppa"_s, u"bfy"_s}, {u"ppr"_s, u"lcq"_s}, {u"pry"_s, u"prt"_s}, {u"puz"_s, u"pub"_s},
        {u"sca"_s, u"hle"_s}, {u"skk"_s, u"oyb"_s}, {u"tdu"_s, u"dtp"_s}, {u"thc"_s, u"tpo"_s},
        {u"thx"_s, u"oyb"_s}, {u"tie"_s, u"ras"_s}, {u"tkk"_s, u"twm"_s}, {u"tlw"_s, u"weo"_s},
        {u"tmp"_s, u"tyj"_s}, {u"tne"_s, u"kak"_s}, {u"tnf"_s, u"prs"_s}, {u"tsf"_s, u"taj"_s},
        {u"uok"_s, u"ema"_s}, {u"xba"_s, u"cax"_s}, {u"xia"_s, u"acn"_s}, {u"xkh"_s, u"waw"_s},
        {u"xsj"_s, u"suj"_s}, {u"ybd"_s, u"rki"_s}, {u"yma"_s, u"lrr"_s}, {u"ymt"_s, u"mtm"_s},
        {u"yos"_s, u"zom"_s}, {u"yuu"_s, u"yug"_s},
    };
    return map;
}

const QHash<QString, QString> &deprecatedRegions()
{
    // Keys are upper case, so a region written "bu" is not replaced.
    static const QHash<QString, QString> map{
        {u"BU"_s, u"MM"_s}, {u"DD"_s, u"DE"_s}, {u"FX"_s, u"FR"_s},
        {u"TP"_s, u"TL"_s}, {u"YD"_s, u"YE"_s}, {u"ZR"_s, u"CD"_s},
    };
    return map;
}

} // namespace

// The second argument of value() is the default, so an unlisted language code passes through. The
// script is stored without any mapping.
LocaleValue::LocaleValue(const QString &languageCode, std::optional<QString> scriptCode, std::optional<QString> regionCode)
    : _languageCode(deprecatedLanguages().value(languageCode, languageCode)), _scriptCode(std::move(scriptCode)),
      _regionCode(std::move(regionCode))
{
    // Only a present region can be looked up; an absent one must stay absent, because toString and
    // equality tell it from an empty one.
    if (_regionCode)
        _regionCode = deprecatedRegions().value(*_regionCode, *_regionCode);
}

LocaleValue LocaleValue::fromQLocale(const QLocale &locale)
{
    // QLocale::name leaves out the script, so the value has none. The C locale gives the single
    // part "C", which becomes the language code.
    const QStringList parts = locale.name().split(u'_');
    if (parts.size() >= 2)
        return LocaleValue(parts.front(), std::nullopt, parts.back());
    return LocaleValue(parts.front());
}

QString LocaleValue::toString() const
{
    QString text = _languageCode;
    // Presence decides, not content: a present but empty code still adds its "_".
    if (_scriptCode)
        text += u'_' + *_scriptCode;
    if (_regionCode)
        text += u'_' + *_regionCode;
    return text;
}

std::optional<LocaleValue> getLocaleForString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Only "_" separates, so "zh-CN" is one part and becomes a language code as a whole.
    const QStringList parts = text->split(u'_');
    switch (parts.size()) {
    case 1:
        return LocaleValue(parts[0]);
    case 2:
        return LocaleValue(parts[0], std::nullopt, parts[1]);
    case 3:
        return LocaleValue(parts[0], parts[1], parts[2]);
    default:
        // Four or more parts name no locale, and resolveAppLocale then turns to the system's
        // locales.
        return std::nullopt;
    }
}
