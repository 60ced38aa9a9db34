#pragma once
// The stand-in backend's and the stand-in core's scripts of the roads: one
// plan with a coupon and a payment method with a fee, e-mail codes on, an
// account with a plan, a subscription of two nodes, and a core that starts,
// reports one group of those nodes and routes through them: the Tokyo node
// leaves in Japan, the Dallas node in the United States, each with its
// latency.

#include "common/json/json.h"

#include "support/profile_labels.h"
#include "support/support.h"


#include <QString>
#include <QStringList>

#include <string>

namespace road {

inline constexpr const char *planEmail = "kai@example.com";
inline constexpr const char *planPassword = "road pass 1";

inline const char *subscriptionProfile()
{
    return "proxies:\n"
           "  - {name: \"JP Tokyo 01\", type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: x}\n"
           "  - {name: \"US Dallas 02\", type: ss, server: 127.0.0.1, port: 8389, cipher: aes-128-gcm, password: x}\n"
           "proxy-groups:\n"
           "  - {name: Velnor, type: select, proxies: [\"JP Tokyo 01\", \"US Dallas 02\"]}\n"
           "rules:\n"
           "  - MATCH,Velnor\n";
}

inline Json backendScript()
{
    return Json{
        {"guestConfig", Json{{"is_email_verify", 1}, {"is_invite_force", 0}}},
        {"accounts", Json::array({Json{{"email", planEmail},
                                       {"password", planPassword},
                                       {"token", "tok-kai"},
                                       {"auth_data", "auth-kai"},
                                       {"user", Json{{"created_at", 1741305600}}},
                                       {"subscribe", Json{{"plan_id", 1},
                                                          {"token", "sub-kai"},
                                                          {"u", 1073741824},
                                                          {"d", 2147483648},
                                                          {"transfer_enable", 107374182400},
                                                          {"expired_at", 4102444800},
                                                          {"plan", Json{{"id", 1}, {"name", "Pro"}}}}}}})},
        {"plans", Json::array({Json{{"id", 1},
                                    {"name", "Pro"},
                                    {"content", "100 GB a month, every route"},
                                    {"transfer_enable", 100},
                                    {"month_price", 3000},
                                    {"year_price", 30000}}})},
        {"coupons", Json::array({Json{{"code", "SAVE10"}, {"name", "Ten off"}, {"type", 2}, {"value", 10}}})},
        {"paymentMethods", Json::array({Json{{"id", 5},
                                             {"name", "Card"},
                                             {"payment", "card"},
                                             {"handling_fee_percent", 5}}})},
        {"notices", Json::array()},
        {"subscription", subscriptionProfile()},
    };
}

// An unpaid monthly order of the plan "Pro" (¥30.00) at the stand-in
// backend, for `owner`.
inline Json unpaidOrder(int id, const std::string &tradeNo, const std::string &owner)
{
    return Json{{"id", id},
                {"trade_no", tradeNo},
                {"plan_id", 1},
                {"period", "month_price"},
                {"status", 0},
                {"total_amount", 3000},
                {"created_at", 1741305600},
                {"plan", Json{{"id", 1}, {"name", "Pro"}}},
                {"owner", owner}};
}

inline Json coreScript()
{
    // The core reports every group's "hidden" flag; rule mode shows only the
    // groups whose flag is false.
    const Json group{{"name", "Velnor"}, {"type", "Selector"}, {"now", "JP Tokyo 01"}, {"hidden", false},
                     {"all", Json::array({"JP Tokyo 01", "US Dallas 02"})}};
    const Json global{{"name", "GLOBAL"}, {"type", "Selector"}, {"now", "Velnor"}, {"hidden", false},
                      {"all", Json::array({"Velnor"})}};
    const Json proxies{
        {"proxies", Json{{"GLOBAL", global},
                         {"Velnor", group},
                         {"JP Tokyo 01", Json{{"name", "JP Tokyo 01"}, {"type", "Shadowsocks"}}},
                         {"US Dallas 02", Json{{"name", "US Dallas 02"}, {"type", "Shadowsocks"}}}}},
        {"all", Json::array({"GLOBAL", "Velnor", "JP Tokyo 01", "US Dallas 02"})}};
    const Json yes{{"result", true}};
    const Json fine{{"result", ""}};
    // Every other method the app sends gets a working core's answer.
    return Json{{"working", true},
                {"methods",
                 Json{{"initClash", yes},
                      // A fresh core: not set up until the app's first start
                      // of it, which copies the geo databases into the home.
                      {"getIsInit", Json::array({Json{{"result", false}}, yes})},
                      {"setupConfig", fine},
                      {"updateConfig", fine},
                      {"validateConfig", fine},
                      {"startListener", yes},
                      {"stopListener", yes},
                      {"getProxies", Json{{"result", proxies}}},
                      {"getProfileBase",
                       Json{{"result", Json{{"config", Json{{"proxy-groups", Json::array({group})}}},
                                            {"digest", "road"},
                                            {"match-rules", Json::array({"MATCH,Velnor"})},
                                            {"proxies", 2},
                                            {"proxy-groups", 1},
                                            {"rules", 1}}}}},
                      {"getTraffic", Json{{"result", Json{{"up", 23552}, {"down", 1887437}}}}},
                      {"closeConnections", fine}}},
                {"route", Json{{"entry", "Velnor"},
                               {"exits", Json{{"JP Tokyo 01", Json{{"ip", "203.0.113.7"}, {"loc", "JP"}}},
                                              {"US Dallas 02", Json{{"ip", "198.51.100.24"}, {"loc", "US"}}},
                                              {"DIRECT", Json{{"ip", "192.0.2.10"}, {"loc", "DE"}}}}},
                               {"delays", Json{{"JP Tokyo 01", 86}, {"US Dallas 02", 412}}}}}};
}


} // namespace road
