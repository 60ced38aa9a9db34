#pragma once
// Network and VPN settings ("networkProps" and "vpnProps" of the settings
// record). Their readers are strict; the settings record repairs them.

#include "enum/enums.h"
#include "models/record.h"

// Proxy authentication of the local port. The password is left out of every
// text form.
struct AuthenticationProps {
    bool enable = false;
    std::string username;
    std::string password;

    VELNOR_RECORD(AuthenticationProps, VELNOR_FIELD(enable), VELNOR_FIELD(username), VELNOR_FIELD(password).secret());

    // Strict reader; null gives no authentication.
    static AuthenticationProps fromJson(const Json &json)
    {
        return json.is_null() ? AuthenticationProps() : records::readRecord<AuthenticationProps>(json);
    }
    Json toJson() const { return records::writeRecord(*this); }
};

namespace AuthenticationPropsExt {
// "username:password" when enabled with a user name, else nothing.
std::vector<std::string> credentials(const AuthenticationProps &authentication);
} // namespace AuthenticationPropsExt

const std::vector<std::string> &defaultBypassDomain();

struct NetworkProps {
    bool systemProxy = true;
    std::vector<std::string> bypassDomain = defaultBypassDomain();
    bool bypassPrivateRoute = true;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;
    AuthenticationProps authentication;

    VELNOR_RECORD(NetworkProps,
                  VELNOR_FIELD(systemProxy),
                  VELNOR_FIELD(bypassDomain),
                  VELNOR_FIELD(bypassPrivateRoute),
                  VELNOR_FIELD(autoSetSystemDns),
                  VELNOR_FIELD(appendSystemDns),
                  VELNOR_FIELD(authentication));

    // Strict reader; null gives the defaults.
    static NetworkProps fromJson(const Json &json)
    {
        return json.is_null() ? NetworkProps() : records::readRecord<NetworkProps>(json);
    }
    Json toJson() const { return records::writeRecord(*this); }
};

struct AccessControlProps {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    std::vector<std::string> acceptList;
    std::vector<std::string> rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    VELNOR_RECORD(AccessControlProps,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(mode),
                  VELNOR_FIELD(acceptList),
                  VELNOR_FIELD(rejectList),
                  VELNOR_FIELD(sort),
                  VELNOR_FIELD(isFilterSystemApp),
                  VELNOR_FIELD(isFilterNonInternetApp));

    static AccessControlProps fromJson(const Json &json) { return records::readRecord<AccessControlProps>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    VELNOR_RECORD(VpnProps,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(systemProxy),
                  VELNOR_FIELD(ipv6),
                  VELNOR_FIELD(allowBypass),
                  VELNOR_FIELD(dnsHijacking),
                  VELNOR_FIELD(accessControlProps));

    // Strict reader; null gives the defaults.
    static VpnProps fromJson(const Json &json) { return json.is_null() ? VpnProps() : records::readRecord<VpnProps>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};
