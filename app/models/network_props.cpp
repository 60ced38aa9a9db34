/*
 * Builds the credential list for the local proxy port and holds the bypass patterns a default
 * NetworkProps starts with.
 */
#include "models/network_props.h"

std::vector<std::string> AuthenticationPropsExt::credentials(const AuthenticationProps &authentication)
{
    // Only the user name is required: "bob" with an empty password gives "bob:".
    if (!authentication.enable || authentication.username.empty())
        return {};
    return {authentication.username + ":" + authentication.password};
}

const std::vector<std::string> &defaultBypassDomain()
{
    static const std::vector<std::string> domains{
        "*baidu.com", "*bilibili.com", "*taobao.com", "*jd.com", "www.qq.com", "localhost", "*.local",
        "127.*",      "10.*",          "172.16.*",    "172.17.*", "172.18.*",  "172.19.*",  "172.2*",
        "172.30.*",   "172.31.*",      "192.168.*",
    };
    return domains;
}
