// Where the helper client finds the helper and the manifest (kept apart from
// the client's one-shot completions, whose name the foundation also uses).
#include "core/desktop/helper_client.h"

#include "common/files/app_path.h"
#include "platform/helper_port.h"

std::optional<QString> CoreManifest::readCoreSha256()
{
    return readCoreSha256(AppPath::executableDirPath());
}

HelperClient::Providers HelperClient::defaultProviders()
{
    Providers providers;
    providers.port = [] { return platform::readHelperPort(); };
    providers.helperPath = [] { return AppPath::helperPath(); };
    providers.coreSha256 = [] { return CoreManifest::readCoreSha256(); };
    return providers;
}
