#pragma once
// The frame of the service process: the owner account, the control handler and
// the service entry that runs the body between the status reports.

#include "service/shutdown_signal.h"

#include <cstdint>
#include <memory>
#include <string>

namespace helper {

// OWNER_SID: set once (the first write wins), then only read.
bool setOwnerSid(const std::string &sid);
std::string ownerSid();

// The control handler: a stop request sets the shutdown signal (when the body
// still holds it); interrogate does nothing; everything else is not handled.
std::uint32_t service_control_handler(std::uint32_t control, const std::weak_ptr<ShutdownSignal> &signal);

// The service entry: registers the handler, reports Starting, builds the
// runtime, runs the body and reports Stopped with its exit code.
void service_main();

} // namespace helper
