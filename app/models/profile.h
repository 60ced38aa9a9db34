#pragma once
// A profile (one proxy configuration the user keeps) and the traffic figures
// of its subscription.
//
// The configuration text itself lives in the profile's file
// (<home>/profiles/<id>.yaml); the record holds identity, address, update
// schedule, the user's choices and the profile's overrides. The age secret key
// that opens an encrypted download is a secret: no text form shows it.

#include "enum/enums.h"
#include "models/profile_overrides.h"
#include "models/record.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The figures a subscription server reports in "subscription-userinfo" (and
// the core for its proxy providers); 0 stands for a figure not sent.
struct SubscriptionInfo {
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    std::int64_t expire = 0;

    VELNOR_RECORD(SubscriptionInfo, VELNOR_FIELD(upload), VELNOR_FIELD(download), VELNOR_FIELD(total),
                  VELNOR_FIELD(expire));

    static SubscriptionInfo fromJson(const Json &json) { return records::readRecord<SubscriptionInfo>(json); }
    Json toJson() const { return records::writeRecord(*this); }

    // Reads a "subscription-userinfo" header value ("upload=1; download=2;
    // total=3; expire=4"); never fails. Keys are matched trimmed and without
    // regard to case, a later key wins, values are integers (decimal or 0x
    // hexadecimal, optional sign) or finite reals truncated toward zero.
    // Pieces that cannot be read are skipped; figures beyond the 64-bit range
    // saturate at its ends.
    static SubscriptionInfo formHString(const std::optional<std::string> &header);
};

struct Profile {
    static constexpr std::chrono::microseconds defaultAutoUpdateDuration = std::chrono::seconds(86400);

    std::int64_t id = 0;
    ProfileType type = ProfileType::file;
    std::string label;
    std::optional<std::string> currentGroupName;
    std::string url;
    std::string ageSecretKey;
    std::optional<DateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration = defaultAutoUpdateDuration;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    OrderedMap<std::string, std::string> selectedMap;
    OrderedSet<std::string> unfoldSet;
    ExtendType extendType = ExtendType::standard;
    std::optional<std::int64_t> scriptId;
    std::optional<std::string> matchTarget;
    std::optional<std::int64_t> order;
    ProfileOverrides overrides;
    // The stored form of an age secret key that could not be unprotected here
    // (written by another user or machine): `ageSecretKey` is then empty, and
    // this text goes back to the database unchanged with every write of the
    // profile until a key is set, so the only copy is never lost. It is never
    // the key itself. Not one of the record's fields: no JSON form, text form,
    // equality or hash includes it.
    std::optional<std::string> unreadableAgeSecretKey;

    VELNOR_RECORD(Profile,
                  VELNOR_FIELD(id).required(),
                  VELNOR_FIELD(type),
                  VELNOR_FIELD(label),
                  VELNOR_FIELD(currentGroupName),
                  VELNOR_FIELD(url),
                  VELNOR_FIELD(ageSecretKey).secret(),
                  VELNOR_FIELD(lastUpdateDate),
                  VELNOR_FIELD(autoUpdateDuration).required(),
                  VELNOR_FIELD(subscriptionInfo),
                  VELNOR_FIELD(autoUpdate),
                  VELNOR_FIELD(selectedMap),
                  VELNOR_FIELD(unfoldSet),
                  VELNOR_FIELD(extendType),
                  VELNOR_FIELD(scriptId),
                  VELNOR_FIELD(matchTarget),
                  VELNOR_FIELD(order),
                  VELNOR_FIELD(overrides).readWith([](const Json &json) {
                      return ProfileOverrides::safeFromJson(records::requireObject(json));
                  }));

    // A new profile: a fresh id, type url when `url` is not empty (else
    // file), one day between automatic updates.
    static Profile normal(std::optional<std::string> label = std::nullopt, std::string url = {});

    // Strict reader: "id" and "autoUpdateDuration" are required; damage
    // inside "overrides" is repaired there instead of failing the profile.
    static Profile fromJson(const Json &json) { return records::readRecord<Profile>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

namespace ProfileExtension {
// The label to show: the trimmed label, else the default label.
std::string realLabel(const Profile &profile);
// The host of a web address in `url`, else the id in decimal.
std::string defaultLabel(const Profile &profile);
// "profile_<id>": the key under which an update of the profile is announced.
std::string updatingKey(const Profile &profile);
} // namespace ProfileExtension

namespace ProfilesExt {
// The first profile with the given id; nothing without an id or a match.
std::optional<Profile> getProfile(const std::vector<Profile> &profiles, std::optional<std::int64_t> profileId);
// A copy of `profile` whose label is unique among the other profiles of the
// list (trimmed, at most 64 characters, a counter "(n)" when taken).
Profile optimizeLabel(const std::vector<Profile> &profiles, const Profile &profile);
} // namespace ProfilesExt
