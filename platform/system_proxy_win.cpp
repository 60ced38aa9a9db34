/*
 * Sets a fixed proxy on the LAN settings and the listed dial-up and VPN connections through
 * WinINet, and gives the user's own options back on a clear. Both directions read a connection's
 * current options and its registry record, let proxySetStep or proxyClearStep choose from the two,
 * and then write. The user's options are recorded before they are replaced, and on a restore the
 * record goes only after they are written back, so an interruption in between leaves the record in
 * place. The OwnServers list in the registry lets a later process recognise the program's proxy.
 * One connection's failure is kept until the others are done.
 */
#include "platform/system_proxy.h"
#include "platform/error.h"
#include "platform/sha256.h"
#include "platform/system_proxy_rules.h"
#include "platform/system_proxy_win.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <ras.h>
#include <raserror.h>
#include <wininet.h>

#include <atomic>
#include <cwchar>
#include <optional>

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// WinINet's per-connection options

// Null for the LAN settings, else the connection's name.
wchar_t *connectionName(std::wstring &wide)
{
    return wide.empty() ? nullptr : wide.data();
}

// Takes ownership of a string that WinINet allocated for a query: it is converted and then
// released with GlobalFree, so the pointer must not be used afterwards. Null, an option without a
// text, becomes an empty string.
std::string takeOptionText(LPWSTR text)
{
    if (!text)
        return {};
    std::string result = toUtf8(text);
    GlobalFree(text);
    return result;
}

ConnectionProxyOptions readWinInetOptions(const std::string &connection)
{
    // The option list keeps a bare pointer into this string, so it has to live until the query has
    // returned.
    std::wstring name = toWide(connection);
    INTERNET_PER_CONN_OPTIONW options[4] {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof list;
    list.pszConnection = connectionName(name);
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        throw lastError("read system proxy", connection);
    ConnectionProxyOptions read;
    // The results are taken by position, so these indexes must stay in step with the option
    // numbers assigned above.
    read.flags = options[0].Value.dwValue;
    read.server = takeOptionText(options[1].Value.pszValue);
    read.bypass = takeOptionText(options[2].Value.pszValue);
    read.autoConfigUrl = takeOptionText(options[3].Value.pszValue);
    return read;
}

// Writes every option of the connection and tells running programs.
void writeWinInetOptions(const std::string &connection, const ConnectionProxyOptions &written)
{
    // These wide copies own the buffers that the options point into; they must stay alive and
    // unchanged until InternetSetOptionW returns.
    std::wstring name = toWide(connection);
    std::wstring server = toWide(written.server);
    std::wstring bypass = toWide(written.bypass);
    std::wstring script = toWide(written.autoConfigUrl);
    INTERNET_PER_CONN_OPTIONW options[4] {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = written.flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[3].Value.pszValue = script.data();
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof list;
    list.pszConnection = connectionName(name);
    list.dwOptionCount = 4;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list))
        throw lastError("set system proxy", connection);
    // The options are stored by now, so the results of these two notices are not checked. The
    // first announces that the settings changed, the second makes WinINet read the proxy data
    // again.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

// The phone book's entries (dial-up, PPPoE, VPN). The remote access library
// is loaded on demand: where it is missing or fails, there are none.
std::vector<std::string> remoteAccessEntries()
{
    // The search flag limits the lookup to the system directory, so a library of the same name
    // beside the program or in the working directory is not picked up.
    HMODULE library = LoadLibraryExW(L"rasapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return {};
    std::vector<std::string> names;
    using EnumEntries = DWORD(WINAPI *)(LPCWSTR, LPCWSTR, LPRASENTRYNAMEW, LPDWORD, LPDWORD);
    if (const auto enumEntries = reinterpret_cast<EnumEntries>(GetProcAddress(library, "RasEnumEntriesW"))) {
        // One entry is there from the start because the call needs a first element to read dwSize
        // from.
        std::vector<RASENTRYNAMEW> entries(1);
        DWORD result = ERROR_BUFFER_TOO_SMALL;
        DWORD count = 0;
        // The list may grow between the two calls.
        for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_TOO_SMALL; ++attempt) {
            // The remote access service recognises the structure's version by the size in the
            // first entry, so it is set before each call.
            entries[0].dwSize = sizeof(RASENTRYNAMEW);
            // Goes in as the buffer's capacity and comes back as the size needed. If three entries
            // are needed, the resize below makes room for four, one spare for an entry added
            // meanwhile.
            DWORD bytes = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEW));
            count = 0;
            result = enumEntries(nullptr, nullptr, entries.data(), &bytes, &count);
            if (result == ERROR_BUFFER_TOO_SMALL)
                entries.resize(bytes / sizeof(RASENTRYNAMEW) + 1);
        }
        // After three attempts that were all too small the result is still an error, and the list
        // of names stays empty.
        if (result == ERROR_SUCCESS)
            for (DWORD i = 0; i < count && i < entries.size(); ++i)
                if (entries[i].szEntryName[0] != L'\0')
                    names.push_back(toUtf8(entries[i].szEntryName));
    }
    FreeLibrary(library);
    return names;
}

const ConnectionProxyAccess &winInetAccess()
{
    static const ConnectionProxyAccess access {remoteAccessEntries, readWinInetOptions, writeWinInetOptions};
    return access;
}

// Not owned: the pointer is only stored and followed, so the object behind it must outlive each
// call that goes through connectionAccess.
std::atomic<const ConnectionProxyAccess *> g_testAccess {nullptr};

const ConnectionProxyAccess &connectionAccess()
{
    const ConnectionProxyAccess *stand = g_testAccess.load();
    return stand ? *stand : winInetAccess();
}

// ---------------------------------------------------------------------------
// The record of what the user had

const std::wstring &savedProxyKeyPath()
{
    static const std::wstring path =
        L"Software\\" + toWide(VELNOR_COMPANY_NAME) + L"\\" + toWide(VELNOR_PRODUCT_NAME) + L"\\SavedSystemProxy";
    return path;
}

// The LAN's key is "LAN"; a connection's is "Connection-" and the SHA-256 of
// its UTF-8 name, so that any name fits the 255 characters of a key name (the
// name itself is stored inside).
std::wstring savedProxySubkey(const std::string &connection)
{
    if (connection.empty())
        return L"LAN";
    Sha256 hash;
    hash.update(connection.data(), connection.size());
    // The length is the same for each name: 11 characters of prefix and 64 hexadecimal digits make
    // 75.
    return L"Connection-" + toWide(toLowerHex(hash.finish()));
}

// The key of the earlier scheme, the name's UTF-8 bytes in hexadecimal
// digits, where the name is short enough for it; a record of a run before an
// update is still read.
std::optional<std::wstring> earlierSavedProxySubkey(const std::string &connection)
{
    // Each byte becomes two digits, so 127 bytes give 254 characters, the most that fits the limit
    // of 255. The LAN has no key in this scheme.
    if (connection.empty() || connection.size() > 127)
        return std::nullopt;
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring name;
    // The high half of the byte comes first: "VPN" becomes "56504e". The unsigned type keeps bytes
    // above 0x7F from giving a negative index.
    for (const unsigned char byte : connection) {
        name += digits[byte >> 4];
        name += digits[byte & 0x0F];
    }
    return name;
}

std::wstring savedProxyPath(const std::wstring &subkey)
{
    return savedProxyKeyPath() + L"\\" + subkey;
}

std::string connectionLabel(const std::string &connection)
{
    return connection.empty() ? std::string("the LAN settings") : "connection \"" + connection + "\"";
}

// The size is in bytes and includes the terminating null: "abc" is stored as 8 bytes. An empty
// text is still written, as 2 bytes, so that a reader can tell it from a missing value.
LSTATUS writeRegistryText(HKEY key, const wchar_t *name, const std::string &value)
{
    const std::wstring wide = toWide(value);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// A text value: none when it is missing, an error text when it is not text.
struct RegistryText {
    std::optional<std::string> value;
    std::string problem;
};

RegistryText readRegistryText(HKEY key, const wchar_t *name)
{
    DWORD type = 0;
    DWORD bytes = 0;
    // The first query asks only for the type and the size; the data follows once the buffer is
    // large enough.
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status == ERROR_SUCCESS && type != REG_SZ)
        return {std::nullopt, toUtf8(name) + " is not text"};
    // A registry string need not end in a null. The extra element is not counted in `bytes`, so it
    // stays zero and ends the text in either case.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    // If the value has grown since the size was asked, this call fails with ERROR_MORE_DATA and
    // the text is reported as a problem, not cut short.
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &bytes);
    if (status != ERROR_SUCCESS)
        return {std::nullopt, toUtf8(name) + ": " + systemErrorText(static_cast<int>(status))};
    // Drops the stored terminator and the spare element: "abc" with its null takes 8 bytes, the
    // buffer holds 5 characters, and 3 remain.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return {toUtf8(text), {}};
}

// One connection's record as found: where, in what state, and what it holds.
struct SavedConnection {
    SavedProxyState state = SavedProxyState::absent;
    std::wstring path; // below HKEY_CURRENT_USER; empty when absent
    ConnectionProxyOptions options;
    std::string problem; // why a damaged record cannot be read

    // Only builds the error. The callers throw it after they have carried out the connection's
    // step, so that damage is reported without holding the step up.
    Error damage(const std::string &connection) const
    {
        return Error("read saved system proxy", ERROR_INVALID_DATA,
                     "HKEY_CURRENT_USER\\" + toUtf8(path) + " (" + connectionLabel(connection) + "): " + problem);
    }
};

// Reads the record at `path`; nothing when there is no such key.
std::optional<SavedConnection> readSavedConnection(const std::string &connection, const std::wstring &path)
{
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    SavedConnection saved;
    saved.path = path;
    // A key that exists but cannot be opened counts as damaged and not as absent; otherwise the
    // callers would take it that nothing had been recorded.
    if (opened != ERROR_SUCCESS) {
        saved.state = SavedProxyState::damaged;
        saved.problem = systemErrorText(static_cast<int>(opened));
        return saved;
    }
    std::string problem;
    // Reads one text and keeps only the first problem met, which is the one reported. It returns
    // whether the value exists; a missing one leaves `into` empty.
    const auto text = [&](const wchar_t *name, std::string &into) {
        RegistryText read = readRegistryText(key, name);
        if (!read.problem.empty() && problem.empty())
            problem = read.problem;
        into = read.value.value_or("");
        return read.value.has_value();
    };
    // The stored name must match the connection asked for. The LAN's record holds an empty text
    // here, which counts as present, so only a value that is really missing is an error.
    std::string name;
    if (!text(L"Connection", name) && problem.empty())
        problem = "Connection is missing";
    else if (problem.empty() && name != connection)
        problem = "it is the record of another connection (\"" + name + "\")";
    // The return value is ignored for these three: a missing text is read as empty and does not
    // make the record damaged.
    text(L"Server", saved.options.server);
    text(L"Bypass", saved.options.bypass);
    text(L"AutoConfigUrl", saved.options.autoConfigUrl);
    DWORD type = 0;
    DWORD flags = 0;
    DWORD size = sizeof flags;
    const LSTATUS status = RegQueryValueExW(key, L"Flags", nullptr, &type, reinterpret_cast<BYTE *>(&flags), &size);
    RegCloseKey(key);
    // A value wider than a DWORD ends in ERROR_MORE_DATA, which is reported as the wrong type and
    // not as a system error. An earlier problem takes precedence over anything found here.
    if (problem.empty()) {
        if (status == ERROR_FILE_NOT_FOUND)
            problem = "Flags is missing";
        else if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && (type != REG_DWORD || size != sizeof flags))
            problem = "Flags is not a number";
        else if (status != ERROR_SUCCESS)
            problem = "Flags: " + systemErrorText(static_cast<int>(status));
    }
    // The options are filled in even for a damaged record, so a caller has to look at the state
    // before using them.
    saved.options.flags = flags;
    saved.problem = problem;
    saved.state = problem.empty() ? SavedProxyState::readable : SavedProxyState::damaged;
    return saved;
}

// The hashed key is tried first and the earlier scheme only if that key does not exist. A damaged
// record under the hashed key therefore ends the search too. With neither key, the default state
// says absent.
SavedConnection findSavedConnection(const std::string &connection)
{
    if (auto saved = readSavedConnection(connection, savedProxyPath(savedProxySubkey(connection))))
        return *saved;
    if (const auto earlier = earlierSavedProxySubkey(connection))
        if (auto saved = readSavedConnection(connection, savedProxyPath(*earlier)))
            return *saved;
    return {};
}

// Writes under the hashed key only. Each value is written only if the one before succeeded, so
// `status` holds the first failure.
void saveConnectionProxy(const std::string &connection, const ConnectionProxyOptions &options)
{
    const std::wstring path = savedProxyPath(savedProxySubkey(connection));
    const auto failed = [&](LSTATUS status) {
        return Error("save system proxy", static_cast<int>(status),
                     "HKEY_CURRENT_USER\\" + toUtf8(path) + " (" + connectionLabel(connection) +
                         "): " + systemErrorText(static_cast<int>(status)));
    };
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw failed(status);
    const DWORD flags = options.flags;
    status = writeRegistryText(key, L"Connection", connection);
    if (status == ERROR_SUCCESS)
        status = writeRegistryText(key, L"Server", options.server);
    if (status == ERROR_SUCCESS)
        status = writeRegistryText(key, L"Bypass", options.bypass);
    if (status == ERROR_SUCCESS)
        status = writeRegistryText(key, L"AutoConfigUrl", options.autoConfigUrl);
    // The flags last: a record without them is incomplete.
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&flags), sizeof flags);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        // Removes the partly written key, which a later read would otherwise report as a damaged
        // record.
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        throw failed(status);
    }
}

// Deletes the keys of both schemes; if the earlier one stayed, findSavedConnection would find it
// once the hashed key is gone. Usually one of them does not exist, so the results are not checked.
void forgetConnectionProxy(const std::string &connection)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, savedProxyPath(savedProxySubkey(connection)).c_str());
    if (const auto earlier = earlierSavedProxySubkey(connection))
        RegDeleteTreeW(HKEY_CURRENT_USER, savedProxyPath(*earlier).c_str());
}

// The servers the program has set its proxy to, noted before each set (the
// newest last), so that a clear in any process tells its proxy from a
// user's; a full clear keeps only the newest.
std::vector<std::string> ownServers()
{
    // A key that cannot be opened, as before the first set, gives an empty list and no error.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, savedProxyKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    const RegistryText servers = readRegistryText(key, L"OwnServers");
    RegCloseKey(key);
    return splitProxyList(servers.value.value_or(""), ';');
}

// Replaces the whole list. The value sits in the parent key and the connections' records are
// subkeys of it, so writing it leaves them untouched.
void noteOwnServers(const std::vector<std::string> &servers)
{
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, savedProxyKeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = writeRegistryText(key, L"OwnServers", joinProxyList(servers, ';'));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        throw Error("save system proxy", static_cast<int>(status),
                    "HKEY_CURRENT_USER\\" + toUtf8(savedProxyKeyPath()) + ": " + systemErrorText(static_cast<int>(status)));
}

// The flag is tested as well as the server, because WinINet can keep a server's text while the
// fixed proxy is off; such a leftover is not a proxy in use.
bool isProgramsProxy(const ConnectionProxyOptions &options, const std::vector<std::string> &servers,
                     SavedProxyState record)
{
    return (options.flags & PROXY_TYPE_PROXY) != 0 && isProgramsProxyServer(options.server, servers, record);
}

// The LAN first, then each dial-up and VPN connection.
std::vector<std::string> allConnections()
{
    std::vector<std::string> connections {std::string()};
    for (std::string &name : connectionAccess().dialUpConnections())
        connections.push_back(std::move(name));
    return connections;
}

// Runs `step` for every connection; a connection that fails does not stop the
// others. Gives the failure: one connection's error, or, when several failed,
// one error of `operation` that names them all.
template <typename Step>
std::optional<Error> forEachConnection(const char *operation, Step step)
{
    // Only platform Error is collected. Another exception type, or a failure to list the
    // connections, leaves the function at once.
    std::vector<Error> failures;
    for (const std::string &connection : allConnections()) {
        try {
            step(connection);
        } catch (const Error &error) {
            failures.push_back(error);
        }
    }
    if (failures.empty())
        return std::nullopt;
    if (failures.size() == 1)
        return failures.front();
    // Two failures "a" and "b" are joined as "a; b", and the combined error carries the code of
    // the first.
    std::string detail;
    for (const Error &failure : failures)
        detail += (detail.empty() ? "" : "; ") + std::string(failure.what());
    return Error(operation, failures.front().code(), detail);
}

} // namespace

void setConnectionProxyAccessForTesting(const ConnectionProxyAccess *stand)
{
    g_testAccess.store(stand);
}

std::optional<ConnectionProxyOptions> savedConnectionProxy(const std::string &connection)
{
    const SavedConnection saved = findSavedConnection(connection);
    if (saved.state != SavedProxyState::readable)
        return std::nullopt;
    return saved.options;
}

// Names the hashed key even if the record that savedConnectionProxy finds lies under the earlier
// scheme.
std::string savedConnectionProxyKey(const std::string &connection)
{
    return toUtf8(savedProxyPath(savedProxySubkey(connection)));
}

void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    const std::string server = std::string(kSystemProxyHost) + ":" + std::to_string(port);
    // The list as it was before this call: the connections below are judged by it, without the
    // server that is being set now. If noting the new server throws, no connection has been
    // changed yet.
    const std::vector<std::string> servers = ownServers();
    noteOwnServers(withNewestServer(servers, server));
    const std::optional<Error> failure = forEachConnection("set system proxy", [&](const std::string &connection) {
        const ConnectionProxyOptions current = connectionAccess().read(connection);
        const SavedConnection saved = findSavedConnection(connection);
        const ProxySetStep step = proxySetStep(saved.state, isProgramsProxy(current, servers, saved.state));
        // Saving comes before the write below. If it throws, the write is skipped and the
        // connection keeps its present options.
        if (step == ProxySetStep::record) {
            saveConnectionProxy(connection, current);
        } else if (step == ProxySetStep::recordNoProxy) {
            // Only the flags are changed, so the record says that no proxy was in use but still
            // holds the texts that were found.
            ConnectionProxyOptions none = current;
            none.flags = PROXY_TYPE_DIRECT;
            saveConnectionProxy(connection, none);
        }
        if (step != ProxySetStep::leave) {
            // Starting from the current options keeps the setup script's address, although its
            // flag is turned off.
            ConnectionProxyOptions own = current;
            // Automatic detection and a setup script would be used before a
            // fixed proxy: both are off while ours is set.
            own.flags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
            own.server = server;
            own.bypass = joinProxyList(bypass, ';');
            connectionAccess().write(connection, own);
        }
        // Thrown last, so the connection has already been handled; forEachConnection catches it
        // and goes on with the next.
        if (saved.state == SavedProxyState::damaged)
            throw saved.damage(connection);
    });
    if (failure)
        throw *failure;
}

// Looks at the LAN settings only. The server and bypass list are filled in even when `enabled` is
// false.
SystemProxySetting readSystemProxy()
{
    const ConnectionProxyOptions lan = connectionAccess().read(std::string());
    SystemProxySetting setting;
    setting.enabled = (lan.flags & PROXY_TYPE_PROXY) != 0;
    setting.server = lan.server;
    setting.bypass = splitProxyList(lan.bypass, ';');
    return setting;
}

// Returns whether at least one connection was written to. Dropping a record alone does not count,
// and a failure on some connection throws instead, even if others were cleared.
bool clearOwnSystemProxy()
{
    const std::vector<std::string> servers = ownServers();
    bool cleared = false;
    const std::optional<Error> failure = forEachConnection("clear system proxy", [&](const std::string &connection) {
        const ConnectionProxyOptions current = connectionAccess().read(connection);
        const SavedConnection saved = findSavedConnection(connection);
        switch (proxyClearStep(saved.state, isProgramsProxy(current, servers, saved.state))) {
        case ProxyClearStep::nothing:
            break;
        case ProxyClearStep::noProxy: {
            // With no options to give back, the fixed proxy, script and detection are switched off
            // by the flags while the texts stay as they are.
            ConnectionProxyOptions none = current;
            none.flags = PROXY_TYPE_DIRECT;
            connectionAccess().write(connection, none);
            cleared = true;
            break;
        }
        case ProxyClearStep::restore:
            // The order matters: if the write throws, the record survives and a later clear can
            // try the restore again.
            connectionAccess().write(connection, saved.options);
            forgetConnectionProxy(connection);
            cleared = true;
            break;
        case ProxyClearStep::forgetRecord:
            forgetConnectionProxy(connection);
            break;
        }
        if (saved.state == SavedProxyState::damaged)
            throw saved.damage(connection);
    });
    if (failure)
        throw *failure;
    // Everything given back: the servers of earlier runs are nobody's now.
    if (servers.size() > 1) {
        // Reached only if no connection failed. After a failure the older servers are still needed
        // to recognise a proxy of ours that was left behind.
        try {
            noteOwnServers({servers.back()});
        } catch (const Error &) {
            // Kept longer, the list costs nothing.
        }
    }
    return cleared;
}

} // namespace platform
