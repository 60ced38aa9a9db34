/*
 * Looks up a custom proxy's name in its JSON definition at each call.
 */
#include "models/custom_proxy.h"

namespace CustomProxyExt {

std::string name(const CustomProxy &proxy)
{
    const Json *value = findMember(proxy.definition, "name");
    if (!value || value->is_null())
        return {};
    return records::valueText(*value);
}

} // namespace CustomProxyExt
