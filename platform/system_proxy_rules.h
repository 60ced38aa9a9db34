#pragma once
// What setting and clearing the system proxy do with one set of settings (a
// Windows connection, GNOME's proxy settings) and the record of what the user
// had there, the same on every system: the record is made before the first
// set and kept until the clear gives it back; settings the user changed
// meanwhile stay; only a proxy the program set itself is ever switched off;
// and a record that cannot be read is kept and reported, never overwritten.

#include <string>
#include <vector>

namespace platform {

enum class SavedProxyState {
    absent,   // no record
    readable, // a record of what the user had
    damaged,  // a record that cannot be read
};

// Whether a fixed proxy at `server` is one the program set: a server it has
// noted as its own (`ownServers`, noted at every set before anything
// changes), or, while none is noted yet but there is a record (made by a
// version that noted none), one at 127.0.0.1 with a port.
bool isProgramsProxyServer(const std::string &server, const std::vector<std::string> &ownServers,
                           SavedProxyState record);

// What a set does with one set of settings before it puts the program's
// proxy there.
enum class ProxySetStep {
    record,          // record what is there, then set
    recordNoProxy,   // a proxy of the program's that outlived its record: record "no proxy", then set
    keepRecord,      // the record made before the program's proxy came stays; set
    leave,           // what is there could not be given back: leave it
};
ProxySetStep proxySetStep(SavedProxyState record, bool programsProxy);

// What a clear does with one set of settings.
enum class ProxyClearStep {
    nothing,        // nothing of the program's is there
    noProxy,        // switch the program's proxy off, keeping the record (if any)
    restore,        // give back the record and drop it
    forgetRecord,   // the user changed the settings since: the record is stale
};
ProxyClearStep proxyClearStep(SavedProxyState record, bool programsProxy);

// `servers` with `server` as the newest entry, once.
std::vector<std::string> withNewestServer(std::vector<std::string> servers, const std::string &server);

// Non-empty items of `text` between `separator`s, and the reverse.
std::vector<std::string> splitProxyList(const std::string &text, char separator);
std::string joinProxyList(const std::vector<std::string> &items, char separator);

} // namespace platform
