/*
 * Hands out the address of the shared core controller through a kept-alive provider.
 */
#include "providers/core_handler.h"

const state::Provider<CoreController *> coreHandlerProvider("coreHandlerProvider", state::Lifetime::keepAlive,
                                                            [](state::Ref &) { return &coreController(); });
