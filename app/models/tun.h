#pragma once
// The app's own TUN device settings ("tun" of the core configuration patch),
// keyed by the core's TUN keys.

#include "enum/enums.h"
#include "models/record.h"

// The MTU after reading: at most 0 gives 9000, 1 to 1279 give 1280, above
// 65535 gives 65535.
std::int64_t mtuFromJson(std::int64_t mtu);

struct Tun {
    bool enable = false;
    std::string device = "Velnor VPN";
    TunStack stack = TunStack::mips;
    std::vector<std::string> routeAddress;
    std::int64_t mtu = 9000;
    std::string congestionController = "cubic";
    std::vector<std::string> routeExcludeAddress;

    VELNOR_RECORD(Tun,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(device),
                  VELNOR_FIELD(stack),
                  VELNOR_FIELD(routeAddress, "route-address"),
                  VELNOR_FIELD(mtu).readWith([](const Json &json) { return mtuFromJson(records::readInt64(json)); }),
                  VELNOR_FIELD(congestionController, "congestion-controller").readWith([](const Json &json) {
                      std::string text = records::readValue<std::string>(json);
                      return text.empty() ? std::string("cubic") : text;
                  }),
                  VELNOR_FIELD(routeExcludeAddress, "route-exclude-address"));

    // Strict reader.
    static Tun fromJson(const Json &json) { return records::readRecord<Tun>(json); }
    // Salvaging reader (label "tun config"); null gives Tun().
    static Tun safeFormJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};

namespace TunExt {
// The core's "tun" section: "enable", "device", "stack" and "auto-route": true.
Json coreJson(const Tun &tun);
} // namespace TunExt
