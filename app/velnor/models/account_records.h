#pragma once
// The account's records as the backend sends them: the user, the
// subscription, notices, the guest configuration, referral data and the app
// version offer. Traffic is in bytes, times in Unix seconds.
//
// Each reader takes a JSON object and fails (JsonReadError) when it is given
// anything else, or when a text field, kept or dropped, holds another kind of
// value; numbers never fail (VelnorJson::_int and _intOrNull).

#include "common/json/json.h"
#include "velnor/models/store_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct UserInfo {
    std::string email;
    std::optional<std::int64_t> createdAt;

    static UserInfo fromJson(const Json &json);

    bool operator==(const UserInfo &) const = default;
};

struct SubscribeInfo {
    std::optional<std::int64_t> planId; // above 0: the account has a plan
    std::string token;
    std::optional<std::int64_t> expiredAt; // none or 0: no end date
    std::int64_t u = 0;
    std::int64_t d = 0;
    std::int64_t transferEnable = 0;
    std::optional<PlanItem> plan;
    std::string subscribeUrl;

    // `baseAddress` is the active backend address when the request was made:
    // without "subscribe_url", the address is built from it and the token
    // (percent-encoded).
    static SubscribeInfo fromJson(const Json &json, const std::string &baseAddress);

    bool isExpired(std::int64_t nowSeconds) const;
    bool isExpired() const;
    bool isLifetime() const;
    // Bytes left, between 0 and transferEnable.
    std::int64_t remainingTraffic() const;
    // Share of the traffic used, between 0.0 and 1.0 (0.0 without a total).
    double usagePercent() const;

    bool operator==(const SubscribeInfo &) const = default;
};

struct NoticeItem {
    std::string title;
    std::string content;

    static NoticeItem fromJson(const Json &json);

    bool operator==(const NoticeItem &) const = default;
};

struct GuestConfig {
    std::optional<std::string> tosUrl;
    bool isEmailVerify = false; // registration needs an e-mail code
    bool isInviteForce = false; // registration needs an invite code
    std::vector<std::string> emailWhitelistSuffix; // empty: every domain
    std::optional<std::string> appUrl;              // base of invite links

    static GuestConfig fromJson(const Json &json);

    bool operator==(const GuestConfig &) const = default;
};

struct InviteCodeItem {
    std::string code;
    std::int64_t pv = 0;
    std::int64_t createdAt = 0;

    static InviteCodeItem fromJson(const Json &json);

    bool operator==(const InviteCodeItem &) const = default;
};

struct InviteData {
    std::vector<InviteCodeItem> codes;
    std::vector<std::int64_t> stat;

    static InviteData fromJson(const Json &json);

    std::int64_t registeredCount() const { return _statAt(0); }
    std::int64_t totalCommission() const { return _statAt(1); }
    std::int64_t pendingCommission() const { return _statAt(2); }
    std::int64_t commissionRate() const { return _statAt(3); }
    std::int64_t availableCommission() const { return _statAt(4); }

    bool operator==(const InviteData &) const = default;

private:
    std::int64_t _statAt(std::size_t index) const { return index < stat.size() ? stat[index] : 0; }
};

struct AppVersionInfo {
    std::string windowsVersion;
    std::string windowsDownloadUrl;

    // None when `data` is not an object or either text is empty.
    static std::optional<AppVersionInfo> fromJson(const Json &data);

    bool operator==(const AppVersionInfo &) const = default;
};
