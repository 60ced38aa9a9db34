/*
 * Points GNOME's proxy settings at the local port and gives the user's back, by running gsettings.
 * Two files carry the state between runs: the record of the user's values and the list of servers
 * the program has used. A set and a clear both read these files and the current settings, let the
 * shared rules pick a step and carry it out. A set writes the server list first, then the record,
 * then the settings, so that a run that dies midway leaves behind what a later clear needs. A
 * damaged record is reported as an error only after the step is done.
 */
#include "platform/system_proxy.h"
#include "platform/atomic_rename.h"
#include "platform/error.h"
#include "platform/exclusive_file.h"
#include "platform/gsettings_posix.h"
#include "platform/known_folders.h"
#include "platform/read_only_file.h"
#include "platform/system_proxy_posix.h"
#include "platform/system_proxy_rules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr const char *kSchema = "org.gnome.system.proxy";
constexpr const char *kHttpSchema = "org.gnome.system.proxy.http";

// A GVariant text literal: single quotes, with backslash and quote escaped.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (const char c : text) {
        // The escape keeps a quote in the text from ending the literal early: it's becomes
        // 'it\'s'.
        if (c == '\\' || c == '\'')
            result += '\\';
        result += c;
    }
    return result + "'";
}

std::string stringValue(const std::string &printed)
{
    // Text that does not start with a quote, such as a number, is passed on as it is.
    if (printed.empty() || (printed[0] != '\'' && printed[0] != '"'))
        return printed;
    std::size_t position = 0;
    return gvariantUnquoted(printed, position);
}

std::vector<std::string> listValue(const std::string &printed)
{
    std::vector<std::string> items;
    // Only the quoted parts count; brackets, commas and a type prefix are stepped over, so
    // "['localhost', '::1']" gives two items and "@as []" none. The loop relies on
    // gvariantUnquoted moving position past the literal it reads.
    for (std::size_t position = 0; position < printed.size();) {
        if (printed[position] == '\'' || printed[position] == '"')
            items.push_back(gvariantUnquoted(printed, position));
        else
            ++position;
    }
    return items;
}

// Windows' bypass forms in GNOME's: "<local>" stands for the local names, an
// IPv6 address loses its brackets. Each entry is kept once, where it first
// appears (the user's list may name "localhost" beside "<local>").
std::vector<std::string> gnomeBypass(const std::vector<std::string> &bypass)
{
    std::vector<std::string> result;
    const auto add = [&result](std::string entry) {
        if (std::find(result.begin(), result.end(), entry) == result.end())
            result.push_back(std::move(entry));
    };
    for (const auto &entry : bypass) {
        if (entry == "<local>") {
            for (const char *local : {"localhost", "127.0.0.0/8", "::1"})
                add(local);
        } else if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
            // "[::1]" becomes "::1"; a bare "[]" is too short for this branch and stays unchanged.
            add(entry.substr(1, entry.size() - 2));
        } else {
            add(entry);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// What the user had: the keys a set changes, and the script's address that
// the mode turns off, as gsettings prints their values.

struct GnomeProxyValue {
    std::string schema;
    std::string key;
    std::string value;
};

// The recorded keys, in the order they are given back: the mode last, once
// the rest is in place.
const std::vector<std::pair<std::string, std::string>> &recordedGnomeKeys()
{
    // This list is also the filter for what may be read from gsettings and from the record. A key
    // that a set begins to change has to be added here, before the mode, or it will not be given
    // back.
    static const std::vector<std::pair<std::string, std::string>> keys {
        {kSchema, "autoconfig-url"},
        {kSchema, "ignore-hosts"},
        {kHttpSchema, "host"},
        {kHttpSchema, "port"},
        {"org.gnome.system.proxy.https", "host"},
        {"org.gnome.system.proxy.https", "port"},
        {"org.gnome.system.proxy.socks", "host"},
        {"org.gnome.system.proxy.socks", "port"},
        {kSchema, "mode"},
    };
    return keys;
}

bool isRecordedGnomeKey(const std::string &schema, const std::string &key)
{
    const auto &keys = recordedGnomeKeys();
    return std::find(keys.begin(), keys.end(), std::make_pair(schema, key)) != keys.end();
}

// One line "<schema> <key> <value>" (gsettings' own form); false when it is not one.
bool parseGnomeLine(const std::string &line, GnomeProxyValue &into)
{
    // Only the first two spaces separate, since a value may hold spaces itself. In
    // "org.gnome.system.proxy mode 'none'" they are at 22 and 27, which gives the key "mode" and
    // the value "'none'". A line without a value is refused.
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || second + 1 >= line.size())
        return false;
    into = {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    return true;
}

std::vector<std::string> textLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack its newline: find then gives npos and min turns that into the end
        // of the text. Empty lines are kept, so that an index still matches the line's number in
        // the file.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The recorded keys' current values, in their order (one run of gsettings).
std::vector<GnomeProxyValue> currentGnomeProxy()
{
    std::vector<GnomeProxyValue> listed;
    // Listing the parent schema brings in its http, https and socks children too, along with keys
    // that are not recorded; the filter below drops those.
    for (const std::string &line : textLines(runGsettings({"list-recursively", kSchema}))) {
        GnomeProxyValue value;
        if (parseGnomeLine(line, value) && isRecordedGnomeKey(value.schema, value.key))
            listed.push_back(std::move(value));
    }
    std::vector<GnomeProxyValue> ordered;
    // gsettings' own order is not relied on. A key it did not list is simply absent from the
    // result, with no error here.
    for (const auto &[schema, key] : recordedGnomeKeys())
        for (const GnomeProxyValue &value : listed)
            if (value.schema == schema && value.key == key)
                ordered.push_back(value);
    return ordered;
}

std::string gnomeProxyValue(const std::vector<GnomeProxyValue> &values, const std::string &schema,
                            const std::string &key)
{
    for (const GnomeProxyValue &value : values)
        if (value.schema == schema && value.key == key)
            return value.value;
    // A missing key gives an empty text, which cannot be mistaken for an empty string setting,
    // since that is printed with its quotes as ''.
    return {};
}

bool isProgramsGnomeProxy(const std::vector<GnomeProxyValue> &values, const std::vector<std::string> &servers,
                          SavedProxyState record)
{
    // Host and port may still hold the program's address after the user has switched the mode;
    // they are not in use then, so the proxy does not count as the program's.
    if (stringValue(gnomeProxyValue(values, kSchema, "mode")) != "manual")
        return false;
    const std::string server = stringValue(gnomeProxyValue(values, kHttpSchema, "host")) + ":" +
                               gnomeProxyValue(values, kHttpSchema, "port");
    return isProgramsProxyServer(server, servers, record);
}

// ---------------------------------------------------------------------------
// The record's files, the user's alone, each replaced whole by a rename.

std::filesystem::path savedProxyFolder()
{
    return roamingAppDataDir() / VELNOR_COMPANY_NAME / VELNOR_PRODUCT_NAME / "SavedSystemProxy";
}

std::filesystem::path ownServersPath()
{
    return savedProxyFolder() / "own-servers";
}

void writeProxyRecordFile(const std::filesystem::path &path, const std::string &content)
{
    std::error_code failed;
    std::filesystem::create_directories(path.parent_path(), failed);
    if (failed)
        throw Error("create folder", failed.value(), path.parent_path().string());
    static std::atomic<unsigned> counter {0};
    // The temporary file lies beside its target, because a rename cannot cross file systems. The
    // process id and the counter keep two processes, or two threads of one, from choosing the same
    // name.
    const std::filesystem::path temporary =
        path.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    try {
        ExclusiveFile file = ExclusiveFile::create(temporary);
        file.write(content);
        // The content has to reach the disk before the rename makes it visible under the final
        // name; otherwise a system crash could leave an empty or partial file in place of the old
        // one.
        file.flushToDisk();
        file.close();
        renameReplacing(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// The file's content; none when there is no file. Throws when it cannot be read.
std::optional<std::string> readProxyRecordFile(const std::filesystem::path &path)
{
    std::optional<ReadOnlyFile> file;
    try {
        file.emplace(ReadOnlyFile::open(path));
    } catch (const Error &error) {
        // Only a file that does not exist counts as none. Other errors go on to the caller, which
        // must not take an unreadable record for an absent one and write over it.
        if (error.code() == ENOENT)
            return std::nullopt;
        throw;
    }
    std::string content;
    char buffer[4096];
    while (const std::size_t count = file->read(buffer, sizeof buffer))
        content.append(buffer, count);
    return content;
}

// The servers the program has set its proxy to, noted before each set (the
// newest last), so that a clear in any process tells its proxy from a
// user's; a full clear keeps only the newest.
std::vector<std::string> ownGnomeServers()
{
    try {
        return splitProxyList(readProxyRecordFile(ownServersPath()).value_or(""), '\n');
    } catch (const Error &) {
        // An unreadable list is treated like an empty one, so isProgramsProxyServer falls back to
        // judging by the address form, and only if there is a record.
        return {};
    }
}

void noteOwnGnomeServers(const std::vector<std::string> &servers)
{
    // One server a line; splitProxyList ignores the empty item after the last newline.
    writeProxyRecordFile(ownServersPath(), joinProxyList(servers, '\n') + "\n");
}

struct SavedGnomeProxy {
    SavedProxyState state = SavedProxyState::absent;
    // In the order of the file's lines, which is also the order a restore applies them in.
    std::vector<GnomeProxyValue> values;
    // What makes the record damaged; empty in the other two states.
    std::string problem;

    Error damage() const
    {
        return Error("read saved system proxy", EINVAL, savedSystemProxyPath().string() + ": " + problem);
    }
};

// Reports trouble through the state instead of throwing, so that the caller can still set or clear
// the proxy before it throws damage().
SavedGnomeProxy readSavedGnomeProxy()
{
    SavedGnomeProxy saved;
    std::optional<std::string> content;
    try {
        content = readProxyRecordFile(savedSystemProxyPath());
    } catch (const Error &error) {
        saved.state = SavedProxyState::damaged;
        saved.problem = error.what();
        return saved;
    }
    if (!content)
        return saved;
    const std::vector<std::string> lines = textLines(*content);
    // Stops at the first bad line. One line that is not understood makes the whole record damaged,
    // since giving back a part would mix the user's settings with the program's.
    for (std::size_t i = 0; i < lines.size() && saved.problem.empty(); ++i) {
        GnomeProxyValue value;
        if (lines[i].empty() || lines[i][0] == '#')
            continue;
        // Only the known proxy keys are accepted, because a restore passes schema and key straight
        // to gsettings: the file cannot make it change another setting.
        if (!parseGnomeLine(lines[i], value) || !isRecordedGnomeKey(value.schema, value.key))
            saved.problem = "line " + std::to_string(i + 1) + " is not a proxy setting";
        else
            saved.values.push_back(std::move(value));
    }
    // Without the mode a restore would leave the program's "manual" in force. This also makes an
    // empty file damaged rather than readable.
    if (saved.problem.empty() && gnomeProxyValue(saved.values, kSchema, "mode").empty())
        saved.problem = "the mode is missing";
    saved.state = saved.problem.empty() ? SavedProxyState::readable : SavedProxyState::damaged;
    return saved;
}

void saveGnomeProxy(const std::vector<GnomeProxyValue> &values)
{
    std::string content = "# GNOME's proxy settings before " VELNOR_PRODUCT_NAME " set its own\n";
    // The values are written exactly as gsettings printed them, so that a restore can hand them
    // back without quoting them again.
    for (const GnomeProxyValue &value : values)
        content += value.schema + " " + value.key + " " + value.value + "\n";
    writeProxyRecordFile(savedSystemProxyPath(), content);
}

void forgetGnomeProxy()
{
    ::unlink(savedSystemProxyPath().c_str());
}

} // namespace

std::filesystem::path savedSystemProxyPath()
{
    return savedProxyFolder() / "record";
}

void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    const std::string server = std::string(kSystemProxyHost) + ":" + std::to_string(port);
    // The list as it was before this set. The proxy in place is judged by it further down, since
    // the new server is not in use yet and would also end the fallback that applies to an empty
    // list.
    const std::vector<std::string> servers = ownGnomeServers();
    noteOwnGnomeServers(withNewestServer(servers, server));
    // Read before anything is changed: these are the values that may become the record.
    std::vector<GnomeProxyValue> current = currentGnomeProxy();
    const SavedGnomeProxy saved = readSavedGnomeProxy();
    const ProxySetStep step = proxySetStep(saved.state, isProgramsGnomeProxy(current, servers, saved.state));
    if (step == ProxySetStep::recordNoProxy) {
        // The program's proxy is still in place but its record is gone, so what the user had is
        // unknown. With the mode recorded as "none", a later clear ends without a proxy instead of
        // giving back a dead port. The other keys are recorded as found.
        for (GnomeProxyValue &value : current)
            if (value.schema == kSchema && value.key == "mode")
                value.value = quoted("none");
    }
    // The record must be on disk before the first setting changes; if writing it throws, the
    // user's settings are still untouched.
    if (step == ProxySetStep::record || step == ProxySetStep::recordNoProxy)
        saveGnomeProxy(current);
    if (step != ProxySetStep::leave) {
        for (const char *protocol : {"http", "https", "socks"}) {
            const std::string schema = std::string(kSchema) + "." + protocol;
            runGsettings({"set", schema, "host", quoted(kSystemProxyHost)});
            runGsettings({"set", schema, "port", std::to_string(port)});
        }
        std::string list = "[";
        // The list has grown past its "[" once an entry is in, which is when a comma is needed:
        // "['localhost', '::1']".
        for (const auto &entry : gnomeBypass(bypass))
            list += (list.size() > 1 ? ", " : "") + quoted(entry);
        list += "]";
        runGsettings({"set", kSchema, "ignore-hosts", list});
        // The mode comes last, so that a desktop going from no proxy to this one does not use
        // hosts and ports that are only half written.
        runGsettings({"set", kSchema, "mode", quoted("manual")});
    }
    // Reached after the proxy was set or left alone, so the error does not tell that nothing was
    // changed.
    if (saved.state == SavedProxyState::damaged)
        throw saved.damage();
}

SystemProxySetting readSystemProxy()
{
    SystemProxySetting setting;
    // Server and bypass entries are read whatever the mode is; a server can be given while enabled
    // is false.
    setting.enabled = stringValue(runGsettings({"get", kSchema, "mode"})) == "manual";
    const std::string schema = std::string(kSchema) + ".http";
    const std::string host = stringValue(runGsettings({"get", schema, "host"}));
    const std::string port = runGsettings({"get", schema, "port"});
    // Without a host the server stays empty rather than becoming ":8080".
    if (!host.empty())
        setting.server = host + ":" + port;
    setting.bypass = listValue(runGsettings({"get", kSchema, "ignore-hosts"}));
    return setting;
}

bool clearOwnSystemProxy()
{
    const std::vector<std::string> servers = ownGnomeServers();
    const SavedGnomeProxy saved = readSavedGnomeProxy();
    bool cleared = false;
    // The current settings are read anew here, so a change the user made since the set decides the
    // step.
    switch (proxyClearStep(saved.state, isProgramsGnomeProxy(currentGnomeProxy(), servers, saved.state))) {
    case ProxyClearStep::nothing:
        break;
    case ProxyClearStep::noProxy:
        // Host and port keep the program's address, which has no effect while the mode is "none".
        runGsettings({"set", kSchema, "mode", quoted("none")});
        cleared = true;
        break;
    case ProxyClearStep::restore:
        // The saved order puts the mode last, so the user's hosts, ports and script address are
        // back before the mode that uses them.
        for (const GnomeProxyValue &value : saved.values)
            runGsettings({"set", value.schema, value.key, value.value});
        // Only after the last value is given back, since until then the record is the sole copy of
        // what the user had.
        forgetGnomeProxy();
        cleared = true;
        break;
    case ProxyClearStep::forgetRecord:
        forgetGnomeProxy();
        break;
    }
    // The program's proxy is already off if it was in place. The throw also skips the shortening
    // below, so the full list of servers stays beside the damaged record.
    if (saved.state == SavedProxyState::damaged)
        throw saved.damage();
    // Everything given back: the servers of earlier runs are nobody's now.
    if (servers.size() > 1) {
        // The newest server is at the back, where withNewestServer puts it. Keeping it also keeps
        // the list from being empty, which would bring back the looser test by address form.
        try {
            noteOwnGnomeServers({servers.back()});
        } catch (const Error &) {
            // Kept longer, the list costs nothing.
        }
    }
    return cleared;
}

} // namespace platform
