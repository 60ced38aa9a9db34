/*
 * Defines the settings record together with its defaults and its JSON mapping. Member initialisers
 * hold the defaults, and the record macro lists how each member is read and written. Most fields
 * use the plain reader; the tab animation, sidebar and user agent fields go through functions that
 * also look at older members, and the dashboard list has its own converter. The strict reader and
 * the salvaging one share this single mapping.
 */
#pragma once
// General settings of the app ("appSettingProps" of the settings record).

#include "enum/enums.h"
#include "models/record.h"

// A named filter of proxy names; both members are required.
struct Filter {
    std::string label;
    std::string regex;

    VELNOR_RECORD(Filter, VELNOR_FIELD(label).required(), VELNOR_FIELD(regex).required());

    static Filter fromJson(const Json &json) { return records::readRecord<Filter>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// These three return references to lists built on first use and kept for the whole run; the
// record's initialisers copy them, so changing one record leaves the defaults alone.
const std::vector<DashboardWidget> &defaultDashboardWidgets();
const std::vector<Filter> &defaultFilters();
const std::vector<std::string> &defaultUserAgents();

// The stored dashboard list with older card names folded in; never throws
// (null gives the defaults).
std::vector<DashboardWidget> dashboardWidgetsFromJson(const Json &stored);

// Raw values for the three fields that older settings stored elsewhere
// (null when absent); `key` names the member used.
Json readUserAgents(const Json &object, std::string_view &key);
// Presence alone decides: a stored "sidebarExpanded" is returned as it is, whatever its type, and
// "showLabel" is consulted only when that member is missing.
Json readSidebarExpanded(const Json &object, std::string_view &key);
Json readTabAnimation(const Json &object, std::string_view &key);

// A default-constructed record is what safeFromJson returns for null, so each initialiser here is
// a user-visible default. The macro below names the same members in the same order; a new setting
// needs an entry in both places.
struct AppSettingProps {
    std::optional<std::string> locale;
    std::vector<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool showNotificationStopAction = true;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool closeConnections = true;
    std::string testUrl = "https://www.gstatic.com/generate_204";
    TabAnimation tabAnimation = TabAnimation::slide;
    bool floatingNavigationBar = true;
    bool autoCheckUpdate = true;
    bool sidebarExpanded = true;
    std::int64_t acceptedDisclaimerVersion = 0;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;
    bool checkCertificate = true;
    // When an older single custom agent is read, it is placed after the two default agents, giving
    // a list of three.
    std::vector<std::string> userAgents = defaultUserAgents();
    std::vector<Filter> filters = defaultFilters();
    bool hideIp = false;
    bool editorLineWrap = false;
    EditorFontSize editorFontSize = EditorFontSize::standard;
    std::vector<std::string> serviceOrder;
    std::vector<std::string> disabledServices;
    OrderedMap<std::string, OrderedMap<std::string, double>> tableColumnWidths;

    VELNOR_RECORD(AppSettingProps,
                  VELNOR_FIELD(locale),
                  VELNOR_FIELD(dashboardWidgets).readWith([](const Json &json) {
                      // The converter quietly turns a value that is not a list into the defaults,
                      // so the type is checked first; otherwise the strict reader would accept a
                      // damaged value without reporting it.
                      if (!json.is_array())
                          jsonTypeError("a list", json);
                      return dashboardWidgetsFromJson(json);
                  }),
                  VELNOR_FIELD(onlyStatisticsProxy),
                  VELNOR_FIELD(showNotificationStopAction),
                  VELNOR_FIELD(autoLaunch),
                  VELNOR_FIELD(silentLaunch),
                  VELNOR_FIELD(autoRun),
                  VELNOR_FIELD(closeConnections),
                  VELNOR_FIELD(testUrl),
                  VELNOR_FIELD(tabAnimation).from(&readTabAnimation),
                  VELNOR_FIELD(floatingNavigationBar),
                  VELNOR_FIELD(autoCheckUpdate),
                  VELNOR_FIELD(sidebarExpanded).from(&readSidebarExpanded),
                  VELNOR_FIELD(acceptedDisclaimerVersion),
                  VELNOR_FIELD(minimizeOnExit),
                  VELNOR_FIELD(hidden),
                  VELNOR_FIELD(developerMode),
                  VELNOR_FIELD(restoreStrategy),
                  VELNOR_FIELD(showTrayTitle),
                  VELNOR_FIELD(checkCertificate),
                  VELNOR_FIELD(userAgents).from(&readUserAgents),
                  VELNOR_FIELD(filters),
                  VELNOR_FIELD(hideIp),
                  VELNOR_FIELD(editorLineWrap),
                  VELNOR_FIELD(editorFontSize),
                  VELNOR_FIELD(serviceOrder),
                  VELNOR_FIELD(disabledServices),
                  VELNOR_FIELD(tableColumnWidths));

    // Strict reader.
    static AppSettingProps fromJson(const Json &json) { return records::readRecord<AppSettingProps>(json); }
    // Salvaging reader (label "app settings"); null gives the defaults.
    static AppSettingProps safeFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
