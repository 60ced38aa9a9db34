#pragma once
// Values that the run-time state passes around: what the system proxy must
// be, the network settings it depends on, status messages. None of them is
// stored or sent.

#include "enum/enums.h"
#include "models/record.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An installed application package; nothing creates one on this platform.
struct Package {
    std::string packageName;
    std::string label;

    VELNOR_RECORD(Package, VELNOR_FIELD(packageName), VELNOR_FIELD(label));
};

// What the system proxy must be.
struct ProxyState {
    bool isStart = false;                // the VPN runs and is not suspended
    bool systemProxy = false;            // the system proxy is wanted
    std::vector<std::string> bassDomain; // the bypass list (the name is spelt so)
    std::int64_t port = 0;               // the mixed port

    VELNOR_RECORD(ProxyState, VELNOR_FIELD(isStart), VELNOR_FIELD(systemProxy), VELNOR_FIELD(bassDomain),
                  VELNOR_FIELD(port));
};

// The two network settings the proxy state depends on.
struct SystemProxySelectorState {
    bool systemProxy = false;
    std::vector<std::string> bypassDomain;

    VELNOR_RECORD(SystemProxySelectorState, VELNOR_FIELD(systemProxy), VELNOR_FIELD(bypassDomain));
};

// An action offered with a status message.
struct MessageActionState {
    std::string label;
    records::RecordFunction<void()> action;

    VELNOR_RECORD(MessageActionState, VELNOR_FIELD(label), VELNOR_FIELD(action));
};

// One status message.
struct CommonMessage {
    std::string id;
    std::string text;
    MessageLevel level = MessageLevel::info;
    std::chrono::microseconds duration = std::chrono::seconds(3);
    std::optional<MessageActionState> actionState;

    VELNOR_RECORD(CommonMessage, VELNOR_FIELD(id), VELNOR_FIELD(text), VELNOR_FIELD(level), VELNOR_FIELD(duration),
                  VELNOR_FIELD(actionState));

    // A message with a fresh version-4 UUID that shows 3 seconds (info,
    // success), 5 (warning) or 6 (error), and at least 6 with an action.
    static CommonMessage make(std::string text, MessageLevel level = MessageLevel::info,
                              std::optional<MessageActionState> actionState = std::nullopt);
};
