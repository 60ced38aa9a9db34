#pragma once
// The whole of the user's settings, stored as one JSON object under the
// preferences key "config".

#include "models/app_setting_props.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "models/record.h"
#include "models/theme_props.h"

// Older settings kept the route mode as "routeMode" inside "networkProps";
// it becomes "bypassPrivateRoute" (and empties the TUN route list when true).
Json withLegacyRouteMode(const Json &object);

struct Config;
// Older settings kept one top-level flag "overrideDns" instead of a DNS key set.
Config withLegacyOverrideDns(Config config, const Json &object);

struct Config {
    std::optional<std::int64_t> currentProfileId;
    AppSettingProps appSettingProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps = ThemeProps::defaultTheme();
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps;
    PatchClashConfig patchClashConfig;
    std::vector<std::string> excludeSSIDs;

    VELNOR_RECORD(Config,
                  VELNOR_FIELD(currentProfileId),
                  VELNOR_FIELD(appSettingProps).readWith([](const Json &json) {
                      return AppSettingProps::safeFromJson(records::requireObject(json));
                  }),
                  VELNOR_FIELD(networkProps),
                  VELNOR_FIELD(vpnProps),
                  VELNOR_FIELD(themeProps).readWith([](const Json &json) {
                      return ThemeProps::safeFromJson(records::requireObject(json));
                  }),
                  VELNOR_FIELD(proxiesStyleProps),
                  VELNOR_FIELD(windowProps, "velnorCompactWindowGeometry"),
                  VELNOR_FIELD(patchClashConfig),
                  VELNOR_FIELD(excludeSSIDs));

    // Tolerant reader: salvages damaged values (label "config"); fails only
    // when `json` is not an object.
    static Config fromJson(const Json &json);
    // Strict reader with the legacy folds; throws at the first value it
    // cannot read.
    static Config strictFromJson(const Json &json);
    // Null gives the default settings; otherwise fromJson.
    static Config realFromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};
