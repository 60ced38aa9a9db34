/*
 * Supplies the default lists of the app settings and translates values that older settings stored
 * under other names or in other shapes. The dashboard reader first decides which generation a
 * stored list belongs to, then maps its names to cards through one shared lookup. The three raw
 * readers prefer the current member and fall back to the older one, reporting through `key` which
 * they looked at. Salvaging wraps the strict record reader, so these translations apply there too.
 */
#include "models/app_setting_props.h"

#include "common/json/salvaging.h"
#include "common/text/string_ext.h"

#include <algorithm>

namespace {

// Tries the older names first, then the current wire names; a non-text item or an unknown name
// gives nothing. Several older names share one card, so a caller must drop repeats itself.
std::optional<DashboardWidget> lookUpWidget(const Json &item)
{
    if (!item.is_string())
        return std::nullopt;
    const std::string &name = item.get_ref<const std::string &>();
    static const std::pair<const char *, DashboardWidget> olderNames[] = {
        {"networkDetection", DashboardWidget::intranetIp},
        {"outboundModeV2", DashboardWidget::outboundMode},
        {"systemProxyButton", DashboardWidget::networkTakeover},
        {"tunButton", DashboardWidget::networkTakeover},
        {"connections", DashboardWidget::connectionStats},
        {"requests", DashboardWidget::connectionStats},
        {"dnsQueries", DashboardWidget::connectionStats},
        {"trafficUsage", DashboardWidget::networkSpeed},
    };
    for (const auto &[older, widget] : olderNames) {
        if (name == older)
            return widget;
    }
    return enumFromWireName<DashboardWidget>(name);
}

} // namespace

const std::vector<DashboardWidget> &defaultDashboardWidgets()
{
    using enum DashboardWidget;
    static const std::vector<DashboardWidget> widgets{currentOutbound, networkSpeed, outboundMode, vpnButton,
                                                      networkTakeover, intranetIp,   serviceStatus, profiles,
                                                      proxyGroups,     connectionStats};
    return widgets;
}

const std::vector<Filter> &defaultFilters()
{
    // The lookarounds keep short country codes from matching inside words: with case ignored,
    // "HK-01" matches the first filter, while "thks" does not because letters surround the "hk".
    static const std::vector<Filter> filters{
        {"Hong Kong", "(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong"},
        {"Taiwan", "(?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan"},
        {"Japan", "(?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka"},
        {"Singapore", "(?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore"},
        {"United States",
         "(?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\\s*states"},
        {"South Korea", "(?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul"},
        {"United Kingdom", "(?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\\s*kingdom|britain|london"},
        {"Remaining Traffic", "(?i)剩余|剩餘|已用|流量\\s*[:：]|traffic|remaining"},
        {"Expiry Date", "(?i)到期|过期|過期|有效期|expir"},
        {"Traffic Reset", "(?i)重置|reset"},
        {"Website & Notices",
         "(?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z])"},
    };
    return filters;
}

// readUserAgents indexes the first two entries, so the list must keep at least two.
const std::vector<std::string> &defaultUserAgents()
{
    static const std::vector<std::string> agents{"zozed-oravu/v2.4.2", "ClashforWindows/0.19.23"};
    return agents;
}

std::vector<DashboardWidget> dashboardWidgetsFromJson(const Json &stored)
{
    if (!stored.is_array())
        return defaultDashboardWidgets();
    const auto &items = stored.get_ref<const Json::array_t &>();
    // The text "currentOutbound" marks a list as current: it is then taken as stored, with no card
    // added and no comparison with the older defaults.
    const bool current = std::any_of(items.begin(), items.end(),
                                     [](const Json &item) { return item.is_string() && item == "currentOutbound"; });
    // Appends to the given starting cards in stored order and keeps the first of any repeats:
    // "systemProxyButton" followed by "tunButton" gives a single networkTakeover card. Items that
    // the lookup does not know are skipped.
    auto lookedUp = [&](std::vector<DashboardWidget> widgets) {
        for (const Json &item : items) {
            if (auto widget = lookUpWidget(item);
                widget && std::find(widgets.begin(), widgets.end(), *widget) == widgets.end())
                widgets.push_back(*widget);
        }
        return widgets;
    };
    if (current)
        return lookedUp({});

    // An older list: the older default set of seven cards means the defaults.
    static const std::vector<std::string> olderDefaults{"networkSpeed",    "systemProxyButton", "tunButton",
                                                        "outboundMode",    "networkDetection",  "trafficUsage",
                                                        "intranetIp"};
    // Collecting the names in a set makes the comparison ignore order and repeats, and both
    // spellings of the outbound mode card count as one name. A single non-text item rules the
    // match out.
    OrderedSet<std::string> names;
    bool allTexts = true;
    for (const Json &item : items) {
        if (!item.is_string()) {
            allTexts = false;
            continue;
        }
        const std::string &name = item.get_ref<const std::string &>();
        names.add(name == "outboundModeV2" ? std::string("outboundMode") : name);
    }
    if (allTexts && names.size() == olderDefaults.size()
        && std::all_of(olderDefaults.begin(), olderDefaults.end(),
                       [&](const std::string &name) { return names.contains(name); }))
        return defaultDashboardWidgets();

    const bool anyKnown = std::any_of(items.begin(), items.end(), [](const Json &item) { return lookUpWidget(item).has_value(); });
    // With no known card there are two outcomes. A list holding only removed cards, such as just
    // "runTime", was a real choice and ends as currentOutbound alone; so does an empty list, since
    // all_of holds for no items. Anything else unknown gives the defaults.
    if (!anyKnown) {
        static const char *removed[] = {"runTime", "overrideDnsButton", "overrideNtpButton"};
        const bool onlyRemoved = std::all_of(items.begin(), items.end(), [](const Json &item) {
            return item.is_string()
                   && std::any_of(std::begin(removed), std::end(removed),
                                  [&](const char *name) { return item == name; });
        });
        if (!onlyRemoved)
            return defaultDashboardWidgets();
    }
    // An older list lacks currentOutbound, so it is put first: "requests", "tunButton" becomes
    // currentOutbound, connectionStats, networkTakeover.
    return lookedUp({DashboardWidget::currentOutbound});
}

Json readUserAgents(const Json &object, std::string_view &key)
{
    if (const Json *agents = findMember(object, "userAgents")) {
        key = "userAgents";
        return *agents;
    }
    key = "customUserAgent";
    const Json *custom = findMember(object, "customUserAgent");
    if (!custom || !custom->is_string())
        return nullptr;
    const std::string agent = StringExtension::trimmedText(custom->get<std::string>());
    const auto &defaults = defaultUserAgents();
    // A blank agent or one that is already a default adds nothing, so null is returned instead of
    // a list with a repeat.
    if (agent.empty() || std::find(defaults.begin(), defaults.end(), agent) != defaults.end())
        return nullptr;
    return Json::array({defaults[0], defaults[1], agent});
}

Json readSidebarExpanded(const Json &object, std::string_view &key)
{
    if (const Json *expanded = findMember(object, "sidebarExpanded")) {
        key = "sidebarExpanded";
        return *expanded;
    }
    key = "showLabel";
    const Json *showLabel = findMember(object, "showLabel");
    return showLabel ? *showLabel : Json();
}

Json readTabAnimation(const Json &object, std::string_view &key)
{
    if (const Json *animation = findMember(object, "tabAnimation")) {
        key = "tabAnimation";
        return *animation;
    }
    key = "isAnimateToPage";
    const Json *animate = findMember(object, "isAnimateToPage");
    // Only an explicit false carries over, as "fade"; true, a non-boolean or a missing member all
    // give null.
    if (animate && animate->is_boolean() && !animate->get<bool>())
        return "fade";
    return nullptr;
}

AppSettingProps AppSettingProps::safeFromJson(const Json &json)
{
    if (json.is_null())
        return AppSettingProps();
    return decodeSalvaging("app settings", json, &AppSettingProps::fromJson);
}
