/*
 * Exposes the two process-wide objects through providers as plain pointers. The providers do not
 * own them, so disposing a container leaves both objects in place.
 */
#include "velnor/providers/velnor_services.h"

#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"

const state::Provider<VelnorConfig *> velnorConfigProvider("velnorConfigProvider", state::Lifetime::keepAlive,
                                                           [](state::Ref &) { return &velnorConfig(); });
const state::Provider<VelnorApi *> velnorApiProvider("velnorApiProvider", state::Lifetime::keepAlive,
                                                     [](state::Ref &) { return &velnorApi(); });
