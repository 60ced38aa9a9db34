/*
 * Turns parsed backend replies into typed records and answers questions about them, such as expiry
 * and remaining traffic. Except for the version offer, each reader first insists on an object and
 * then copies members through the lenient readers. Errors from nested records gain their key or
 * index on the way up, so the path starts at the outer record. The calculations use stored fields
 * alone, apart from the isExpired overload that reads the system clock.
 */
#include "velnor/models/account_records.h"

#include "velnor/models/lenient_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>

using namespace VelnorJson;

namespace {

std::string trimmedTextOf(const Json *value)
{
    // Null is caught first because textOf would spell it "null", a non-empty text that would pass
    // for a version.
    if (!value || value->is_null())
        return {};
    return QString::fromStdString(textOf(*value)).trimmed().toStdString();
}

} // namespace

UserInfo UserInfo::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    UserInfo user;
    user.email = text(object, "email");
    user.createdAt = intOrNullOf(object, "created_at");
    // Kept by the backend, not by the app; their kinds are still checked.
    text(object, "uuid");
    text(object, "avatar_url");
    return user;
}

SubscribeInfo SubscribeInfo::fromJson(const Json &json, const std::string &baseAddress)
{
    const Json &object = requireObject(json);
    SubscribeInfo info;
    info.planId = intOrNullOf(object, "plan_id");
    info.token = text(object, "token");
    info.expiredAt = intOrNullOf(object, "expired_at");
    info.u = intOf(object, "u");
    info.d = intOf(object, "d");
    info.transferEnable = intOf(object, "transfer_enable");
    // A plan that is absent or not an object leaves the field empty, but a plan object with a
    // wrongly typed text fails the whole subscription.
    if (const Json *plan = findMember(object, "plan"); plan && plan->is_object()) {
        try {
            info.plan = PlanItem::fromJson(*plan);
        } catch (JsonReadError &error) {
            // A bad plan name is thus reported under "plan", then "name".
            error.prependKey("plan");
            throw;
        }
    }
    info.subscribeUrl = text(object, "subscribe_url");
    text(object, "email");
    text(object, "uuid");
    // The token goes into the query percent-encoded: a "+", "/" or "&" sent
    // raw would reach the backend as another token.
    if (info.subscribeUrl.empty() && !baseAddress.empty() && !info.token.empty())
        info.subscribeUrl = baseAddress + "/api/v1/client/subscribe?token=" +
                            QByteArray::fromStdString(info.token).toPercentEncoding().toStdString();
    return info;
}

bool SubscribeInfo::isExpired(std::int64_t nowSeconds) const
{
    // The comparison is strict: with an end of 1000, second 1000 is still valid and 1001 is
    // expired. Zero and negative ends never expire.
    return expiredAt && *expiredAt > 0 && *expiredAt < nowSeconds;
}

bool SubscribeInfo::isExpired() const
{
    return isExpired(QDateTime::currentSecsSinceEpoch());
}

bool SubscribeInfo::isLifetime() const
{
    return planId && *planId > 0 && (!expiredAt || *expiredAt == 0);
}

std::int64_t SubscribeInfo::remainingTraffic() const
{
    if (transferEnable <= 0)
        return 0;
    // The 128-bit subtraction cannot overflow, whatever the counters hold. A total of 100 with 70
    // and 50 used gives -20, held at 0; negative counters cannot lift the result above the total.
    const __int128 left = static_cast<__int128>(transferEnable) - u - d;
    return static_cast<std::int64_t>(std::clamp<__int128>(left, 0, transferEnable));
}

double SubscribeInfo::usagePercent() const
{
    if (transferEnable < 1)
        return 0.0;
    // Each counter is converted before the addition, so the sum cannot overflow an integer: 30 and
    // 20 of 200 give 0.25.
    const double used = (static_cast<double>(u) + static_cast<double>(d)) / static_cast<double>(transferEnable);
    return std::clamp(used, 0.0, 1.0);
}

NoticeItem NoticeItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    NoticeItem notice;
    notice.title = text(object, "title");
    notice.content = text(object, "content");
    text(object, "img_url");
    return notice;
}

GuestConfig GuestConfig::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    GuestConfig config;
    // Unlike text(), this keeps an absent link apart from an empty one.
    config.tosUrl = optionalText(object, "tos_url");
    // The flag is on for whatever reads as 1, such as 1, "1" or true; 2 leaves it off.
    config.isEmailVerify = intOf(object, "is_email_verify") == 1;
    config.isInviteForce = intOf(object, "is_invite_force") == 1;
    config.emailWhitelistSuffix = _stringList(findMember(object, "email_whitelist_suffix"));
    config.appUrl = optionalText(object, "app_url");
    text(object, "recaptcha_site_key");
    text(object, "app_description");
    text(object, "logo");
    return config;
}

InviteCodeItem InviteCodeItem::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    InviteCodeItem item;
    item.code = text(object, "code");
    item.pv = intOf(object, "pv");
    item.createdAt = intOf(object, "created_at");
    return item;
}

InviteData InviteData::fromJson(const Json &json)
{
    const Json &object = requireObject(json);
    InviteData data;
    if (const Json *codes = findMember(object, "codes"); codes && codes->is_array()) {
        // Counted by index because the error path needs the position. Each prepend goes in front,
        // so the index comes before the key: a bad code in the second entry reads "codes", 1,
        // "code".
        for (std::size_t i = 0; i < codes->size(); ++i) {
            try {
                data.codes.push_back(InviteCodeItem::fromJson((*codes)[i]));
            } catch (JsonReadError &error) {
                error.prependIndex(i);
                error.prependKey("codes");
                throw;
            }
        }
    }
    // An unreadable element becomes 0 instead of being dropped, because the accessors find their
    // values by position and a gap would shift the later ones.
    if (const Json *stat = findMember(object, "stat"); stat && stat->is_array())
        for (const Json &element : *stat)
            data.stat.push_back(_int(&element));
    return data;
}

std::optional<AppVersionInfo> AppVersionInfo::fromJson(const Json &data)
{
    if (!data.is_object())
        return std::nullopt;
    AppVersionInfo info;
    // Read without text(), so a numeric version such as 2.5 is taken as "2.5" instead of failing.
    info.windowsVersion = trimmedTextOf(findMember(data, "windows_version"));
    info.windowsDownloadUrl = trimmedTextOf(findMember(data, "windows_download_url"));
    if (info.windowsVersion.empty() || info.windowsDownloadUrl.empty())
        return std::nullopt;
    return info;
}
