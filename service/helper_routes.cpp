/*
 * Decides what the helper's local HTTP endpoint answers. routeHead judges a request by its head
 * alone and yields a finished reply, work to run, or an order to read a body, which routeBody then
 * decodes into start or stop parameters. The handle functions carry out the work and check what
 * routing leaves open, such as the form of digests, session IDs and addresses. Refusals found
 * while routing get their status and text from handle_rejection. Routing keeps no state, while
 * handle_stop works on the managed core's slot under its mutex.
 */
#include "service/helper_routes.h"

#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "platform/read_only_file.h"
#include "platform/utf8.h"
#include "service/helper_failure.h"
#include "service/log_ring.h"
#include "service/managed_core.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

namespace helper {

namespace {
using json = nlohmann::ordered_json;

const std::array<std::string_view, 3> LOCAL_HOST_NAMES = {"127.0.0.1", "localhost", "VelnorHelperService"};
constexpr const char *JSON_TYPE = "application/json";
constexpr const char *TEXT_TYPE = "text/plain; charset=utf-8";

// The replace handler puts U+FFFD in place of invalid UTF-8, where the library's default would
// throw, so a message with stray bytes still becomes a reply. Indent -1 keeps the text on one
// line.
std::string dump(const json &value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpReply jsonReply(const json &value, unsigned status)
{
    return HttpReply{status, {{"content-type", JSON_TYPE}}, dump(value), false};
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLowerHexDigits(std::string_view text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
// Needs a character that passed isHex. Setting bit 0x20 turns upper case into lower case, so 'F'
// becomes 'f' and gives 5 + 10 = 15.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Printable ASCII or tab.
bool isVisibleHeaderValue(std::string_view value)
{
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
            return false;
    }
    return true;
}

bool isUnreserved(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Checks the part of an authority before the "@". A percent sign must begin a complete escape:
// "a%41" passes and "a%4" fails.
bool validUserInfo(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
            return false;
        }
    }
    return true;
}

// Whether a Host value names this machine by one of the accepted names. The
// value must be a valid URI authority; only a host that can equal one of the
// names passes, so bracketed literals and anything unusual fail.
bool isLocalHost(std::string_view value)
{
    if (value.empty())
        return false;
    // The user part goes first because it may hold colons of its own: in "a:b@localhost:80" the
    // first colon does not start the port. After the cut, the host is "localhost" and the port
    // text "80".
    const auto at = value.rfind('@');
    if (at != std::string_view::npos) {
        if (!validUserInfo(value.substr(0, at)))
            return false;
        value.remove_prefix(at + 1);
    }
    const auto colon = value.find(':');
    const std::string_view host = value.substr(0, colon);
    if (colon != std::string_view::npos) {
        // An empty port, as in "localhost:", passes. A bracketed "[::1]" ends here, since the text
        // after its first colon is not all digits.
        for (char c : value.substr(colon + 1))
            if (c < '0' || c > '9')
                return false;
    }
    for (std::string_view name : LOCAL_HOST_NAMES)
        if (equalsIgnoringCase(host, name))
            return true;
    return false;
}

// Unprintable values are refused as malformed before the client is judged, so such an Origin gives
// 400 and not 403. A printable Origin is refused whatever it says, because its presence marks a
// request made from a browser page.
std::optional<Rejection> localClientGuard(const HttpRequestHead &head)
{
    const std::string *origin = head.first("origin");
    if (origin && !isVisibleHeaderValue(*origin))
        return Rejection::InvalidHeader;
    const std::string *host = head.first("host");
    if (host && !isVisibleHeaderValue(*host))
        return Rejection::InvalidHeader;
    if (origin || (host && !isLocalHost(*host)))
        return Rejection::ForbiddenClient;
    return std::nullopt;
}

// application/x-www-form-urlencoded decoding of one key or value.
std::string formDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+')
            out.push_back(' ');
        else if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. An escape that is cut short or not
            // hexadecimal takes the last branch and stays as written.
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else
            out.push_back(c);
    }
    // Escapes can yield any bytes, so the UTF-8 repair has to follow the decoding.
    return platform::toValidUtf8(out);
}

// Accepts one coreSha256 pair and otherwise only empty pairs, as in "&coreSha256=ab&". The form of
// the value is left to handle_ping: a key without "=" gives an empty digest, not a refusal.
std::optional<std::string> pingQueryDigest(std::optional<std::string_view> query)
{
    if (!query)
        return std::nullopt;
    std::optional<std::string> digest;
    std::string_view rest = *query;
    for (;;) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            const std::string key = formDecode(pair.substr(0, eq));
            const std::string value = eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
            // Once a digest is held, a further non-empty pair fails, even a repeat with the same
            // value.
            if (key != "coreSha256" || digest)
                return std::nullopt;
            digest = value;
        }
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return digest;
}

// Content-Length: every value a decimal number (a leading "+" allowed), all equal.
std::optional<std::uint64_t> declaredLength(const HttpRequestHead &head)
{
    const auto values = head.all("content-length");
    if (values.empty())
        return std::nullopt;
    std::optional<std::uint64_t> length;
    for (const std::string *value : values) {
        std::string_view digits = *value;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        if (digits.empty())
            return std::nullopt;
        std::uint64_t parsed = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            // Saturates instead of wrapping. Up to (UINT64_MAX - 9) / 10 one more digit still
            // fits; beyond that the value sticks at UINT64_MAX, so an overlong number is later
            // refused as too large and cannot pass as a small one.
            parsed = parsed > (UINT64_MAX - 9) / 10 ? UINT64_MAX : parsed * 10 + static_cast<unsigned>(c - '0');
        }
        // Repeated headers are compared as numbers: "5" and "+05" agree, while "5" and "6" leave
        // the request without a usable length.
        if (length && *length != parsed)
            return std::nullopt;
        length = parsed;
    }
    return length;
}

// The characters HTTP allows in a token. Space, quote, slash, semicolon and equals sign are not
// among them, which is why isJsonMediaType can split on those.
bool isToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isUnreserved(c) && std::string_view("!#$%&'*+^`|").find(c) == std::string_view::npos)
            return false;
    return true;
}

// A media type of application/json, with any parameters.
bool isJsonMediaType(std::string_view value)
{
    // Marks the first semicolon and later drives the parameter loop; without a semicolon it is
    // npos and the loop is skipped.
    std::size_t i = value.find(';');
    const std::string_view essence = value.substr(0, i);
    auto trimmed = essence;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.remove_suffix(1);
    const auto slash = trimmed.find('/');
    if (slash == std::string_view::npos || !isToken(trimmed.substr(0, slash)) || !isToken(trimmed.substr(slash + 1)) ||
        !equalsIgnoringCase(trimmed, "application/json"))
        return false;
    // Parameters: ; name=token or ; name="quoted"
    while (i != std::string_view::npos && i < value.size()) {
        ++i; // past ';'
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        // A semicolon with nothing behind it is refused: "application/json;" fails here, though
        // "application/json" passes.
        if (i >= value.size())
            return false;
        // The name is taken up to the next equals sign, however far off. For "a; b=c" that is "a;
        // b", which is no token, so a parameter without a value is refused.
        const auto eq = value.find('=', i);
        if (eq == std::string_view::npos || !isToken(value.substr(i, eq - i)))
            return false;
        i = eq + 1;
        if (i < value.size() && value[i] == '"') {
            ++i;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. The skip can carry i past the end; the next test catches that along with a
            // missing closing quote.
            while (i < value.size() && value[i] != '"')
                i += value[i] == '\\' ? 2 : 1;
            if (i >= value.size())
                return false;
            ++i;
        } else {
            const auto start = i;
            while (i < value.size() && value[i] != ';' && value[i] != ' ' && value[i] != '\t')
                ++i;
            if (!isToken(value.substr(start, i - start)))
                return false;
        }
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        // The next round steps over one character without looking at it, so it must be a
        // semicolon.
        if (i < value.size() && value[i] != ';')
            return false;
    }
    return true;
}

// Reads a JSON object or array of strings, noting every key, so that
// repeated keys are seen (a plain parse keeps only the last).
struct FlatStringsReader : nlohmann::json_sax<json> {
    bool isObject = false;
    bool isArray = false;
    // The number of open containers. Strings are accepted only at 1, and a container may open only
    // at 0, so a bare string and nested data are both refused.
    int depth = 0;
    bool bad = false;
    // Filled in document order. Each accepted member has exactly one string value, so keys[k]
    // belongs to values[k]; for an array the keys stay empty.
    std::vector<std::string> keys;
    std::vector<std::string> values;

    // Returning false makes the parser stop, so no later event sees a half-updated depth.
    bool fail() { bad = true; return false; }
    bool null() override { return fail(); }
    bool boolean(bool) override { return fail(); }
    bool number_integer(number_integer_t) override { return fail(); }
    bool number_unsigned(number_unsigned_t) override { return fail(); }
    bool number_float(number_float_t, const string_t &) override { return fail(); }
    bool binary(binary_t &) override { return fail(); }
    bool string(string_t &value) override
    {
        if (depth != 1)
            return fail();
        values.push_back(value);
        return true;
    }
    bool start_object(std::size_t) override
    {
        if (depth++ != 0)
            return fail();
        isObject = true;
        return true;
    }
    bool key(string_t &value) override
    {
        keys.push_back(value);
        return true;
    }
    bool end_object() override { --depth; return true; }
    bool start_array(std::size_t) override
    {
        if (depth++ != 0)
            return fail();
        isArray = true;
        return true;
    }
    bool end_array() override { --depth; return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return fail();
    }
};

// The values of `fields`, in field order, or nothing.
std::optional<std::vector<std::string>> decodeRecord(std::string_view body, const std::vector<std::string> &fields)
{
    // The JSON reader takes a NUL byte for the end of the input and would
    // ignore whatever follows it. JSON text never holds one (it is neither
    // whitespace nor part of a token, and strings must escape it), so a body
    // with a NUL anywhere is refused as a whole.
    if (body.find('\0') != std::string_view::npos)
        return std::nullopt;
    FlatStringsReader reader;
    bool parsed = false;
    try {
        // The last argument asks for strict parsing: text after the closing brace or bracket makes
        // the body invalid.
        parsed = json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!parsed || reader.bad)
        return std::nullopt;
    // An array carries no names, so its strings count by position and must match the number of
    // fields.
    if (reader.isArray) {
        if (reader.values.size() != fields.size())
            return std::nullopt;
        return reader.values;
    }
    if (!reader.isObject || reader.keys.size() != fields.size() || reader.values.size() != fields.size())
        return std::nullopt;
    // For the fields address and sessionId, the body {"sessionId":"x","address":"y"} gives
    // {"y","x"}. The counts already agree, so refusing unknown and repeated names below means that
    // every field is filled exactly once.
    std::vector<std::string> ordered(fields.size());
    std::vector<bool> seen(fields.size(), false);
    for (std::size_t k = 0; k < reader.keys.size(); ++k) {
        std::size_t f = 0;
        while (f < fields.size() && fields[f] != reader.keys[k])
            ++f;
        if (f == fields.size() || seen[f])
            return std::nullopt;
        seen[f] = true;
        ordered[f] = reader.values[k];
    }
    return ordered;
}
} // namespace

// The details member appears only with a system error: code 5 adds "details":{"osError":5} after
// the message, as the ordered JSON type keeps insertion order.
HttpReply error_body(const std::string &code, const std::string &message, std::optional<int> osError, unsigned status)
{
    json body = {{"code", code}, {"message", message}};
    if (osError)
        body["details"] = json{{"osError", *osError}};
    return jsonReply(body, status);
}

HttpReply error_reply(const std::string &code, const std::string &message, unsigned status)
{
    return error_body(code, message, std::nullopt, status);
}

// An absent reason is left out of the body, not written as null.
HttpReply stop_reply(const std::string &sessionId, bool stopped, std::optional<std::string> reason, unsigned status)
{
    json body = {{"sessionId", sessionId}, {"stopped", stopped}};
    if (reason)
        body["reason"] = *reason;
    return jsonReply(body, status);
}

// Success and failure are both plain text with the protocol header, so the status, 200 or 409, is
// what tells them apart.
HttpReply ping_reply(bool success, const std::string &text)
{
    return HttpReply{success ? 200u : 409u,
                     {{"content-type", TEXT_TYPE}, {PROTOCOL_HEADER, PROTOCOL_VERSION}},
                     platform::toValidUtf8(text),
                     false};
}

namespace {
// A reply after which the connection ends.
HttpReply closing(HttpReply reply)
{
    // The header announces the end of the connection to the client; the flag marks the reply
    // itself.
    reply.headers.emplace_back("connection", "close");
    reply.close = true;
    return reply;
}
} // namespace

HttpReply handle_rejection(Rejection rejection)
{
    switch (rejection) {
    case Rejection::NotFound:
        return error_reply("notFound", "Helper endpoint not found", 404);
    case Rejection::ForbiddenClient:
        return closing(error_reply("invalidRequest", "browser origins and non-local hosts are not allowed", 403));
    case Rejection::InvalidQuery: {
        auto reply = error_reply("invalidRequest", "invalid ping query", 400);
        reply.headers.emplace_back(PROTOCOL_HEADER, PROTOCOL_VERSION);
        return reply;
    }
    case Rejection::UndecodableBody:
        return error_reply("invalidRequest", "invalid JSON request body", 400);
    case Rejection::BodyTooLarge:
        // routeHead refuses by the declared length, before the body is read. Ending the connection
        // keeps those unread bytes from being taken for the next request.
        return closing(error_reply("invalidRequest", "request body exceeds 4096 bytes", 413));
    case Rejection::LengthRequired:
        return error_reply("invalidRequest", "request body length is required", 411);
    case Rejection::InvalidHeader:
        return error_reply("invalidRequest", "invalid request header", 400);
    case Rejection::MethodNotAllowed:
        return error_reply("invalidRequest", "Helper endpoint does not accept this method", 405);
    // Leaves the switch for the 500 reply below, which also answers a value that no case names.
    case Rejection::Unhandled:
        break;
    }
    return error_reply("internalError", "unhandled Helper request rejection", 500);
}

HeadDecision routeHead(const HttpRequestHead &head)
{
    // Runs before any routing, so a refused client gets the same answer for known and unknown
    // paths.
    if (const auto refusal = localClientGuard(head))
        return handle_rejection(*refusal);

    const std::string_view target = head.target;
    const auto question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::optional<std::string_view> query;
    if (question != std::string_view::npos)
        query = target.substr(question + 1);
    if (path.empty() || path.front() != '/')
        return handle_rejection(Rejection::NotFound);
    path.remove_prefix(1);
    // Drops a single trailing slash: "/ping/" routes as "ping", while "/ping//" becomes "ping/"
    // and is not found.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);

    const bool get = head.method == "GET";
    const bool post = head.method == "POST";
    if (path == "ping") {
        if (!get)
            return handle_rejection(Rejection::MethodNotAllowed);
        auto digest = pingQueryDigest(query);
        if (!digest)
            return handle_rejection(Rejection::InvalidQuery);
        return PingWork{std::move(*digest)};
    }
    if (path == "start" || path == "stop") {
        if (!post)
            return handle_rejection(Rejection::MethodNotAllowed);
        const auto length = declaredLength(head);
        if (!length)
            return handle_rejection(Rejection::LengthRequired);
        // Has to precede the ReadBody decision, which carries this length on as the amount to
        // read.
        if (*length > BODY_LIMIT)
            return handle_rejection(Rejection::BodyTooLarge);
        // A request without a content type goes through; one that declares a type other than JSON
        // gets the Unhandled reply.
        if (const std::string *type = head.first("content-type"); type && !isJsonMediaType(*type))
            return handle_rejection(Rejection::Unhandled);
        return ReadBody{path == "start" ? ReadBody::Route::Start : ReadBody::Route::Stop,
                        static_cast<std::size_t>(*length)};
    }
    if (path == "logs") {
        if (!get)
            return handle_rejection(Rejection::MethodNotAllowed);
        return LogsWork{};
    }
    return handle_rejection(Rejection::NotFound);
}

// The field lists fix both the order of the array form and the indexes used here: for a start, 0
// is the address and 1 the session ID. decodeRecord returns one value per field, so the indexes
// exist. The values may still be any strings; the handlers check them.
std::variant<HttpReply, StartParams, StopParams> routeBody(ReadBody::Route route, std::string_view body)
{
    if (route == ReadBody::Route::Start) {
        auto values = decodeRecord(body, {"address", "sessionId"});
        if (!values)
            return handle_rejection(Rejection::UndecodableBody);
        return StartParams{std::move((*values)[0]), std::move((*values)[1])};
    }
    auto values = decodeRecord(body, {"sessionId"});
    if (!values)
        return handle_rejection(Rejection::UndecodableBody);
    return StopParams{std::move((*values)[0])};
}

bool isSessionId(std::string_view text)
{
    return text.size() == 32 && isLowerHexDigits(text);
}

// The total length is compared first, so both substr calls stay in range on short input. What
// follows the prefix has the same form as a session ID.
bool isCoreAddress(std::string_view text)
{
    const std::string_view prefix = CORE_ADDRESS_PREFIX;
    return text.size() == prefix.size() + 32 && text.substr(0, prefix.size()) == prefix &&
           isLowerHexDigits(text.substr(prefix.size()));
}

HttpReply handle_ping(const std::string &coreSha256)
{
    // The length is tested apart from the comparison, so a digest that is not 64 characters long
    // is refused even if it equals CORE_SHA256. The comparison is case-sensitive.
    if (coreSha256.size() != 64 || coreSha256 != CORE_SHA256) {
        push_log_line("Helper ping rejected a Core SHA256 mismatch");
        auto reply = error_reply("coreSha256Mismatch", "Core SHA256 mismatch", 409);
        reply.headers.emplace_back(PROTOCOL_HEADER, PROTOCOL_VERSION);
        return reply;
    }
    // Logs the reason and sends the same text to the client, so the two can be matched.
    auto fail = [](const std::string &text) {
        push_log_line("Helper ping failed: " + text);
        return ping_reply(false, text);
    };
    auto core = core_executable_path();
    if (auto *failure = std::get_if<CoreError>(&core))
        return fail(failure->message);
    // Opening the file shows that the core executable can be read; it is closed at once and its
    // content is not compared here.
    try {
        platform::ReadOnlyFile::open(std::get<std::filesystem::path>(core)).close();
    } catch (const platform::Error &error) {
        return fail(osErrorText(error.code()));
    }
    std::filesystem::path self;
    try {
        self = platform::executablePath();
    } catch (const platform::Error &error) {
        return fail(osErrorText(error.code()));
    }
    // A successful ping answers with the helper's own path, not that of the core it has just
    // opened.
    return ping_reply(true, platform::pathText(self));
}

// The form of both values is checked before the pipe check runs, so that check sees only
// well-formed addresses. Nothing is started until all three have passed.
HttpReply handle_start(const StartParams &params, const PipeOwnerCheck &requesterServesPipe)
{
    if (!isCoreAddress(params.address))
        return error_reply("invalidRequest", "invalid Core address", 400);
    if (!isSessionId(params.sessionId))
        return error_reply("invalidRequest", "invalid Core session ID", 400);
    // A privileged core obeys whoever serves its pipe: only the process that
    // serves the address may ask for a core on it.
    if (!requesterServesPipe || !requesterServesPipe(params.address))
        return error_reply("invalidRequest", "Core address is not served by the requesting process", 403);

    using Kind = StartOutcome::Kind;
    const StartOutcome outcome = startManagedCore(params.address, params.sessionId);
    switch (outcome.kind) {
    case Kind::Started:
        return jsonReply(json{{"sessionId", params.sessionId}, {"pid", outcome.pid}}, 200);
    case Kind::StopFailed:
        return error_reply("coreStopFailed", outcome.message, 500);
    case Kind::VerificationFailed:
        return error_reply("coreVerificationFailed", outcome.message, 409);
    case Kind::LaunchFailed:
        // The one outcome whose reply can carry a system error code in its details.
        return error_body("processLaunchFailed", outcome.message, outcome.osError, 500);
    case Kind::ConfinementFailed:
        return error_reply("internalError", outcome.message, 500);
    }
    // Reached only when the kind is none of the named outcomes.
    return error_reply("internalError", "Core start task failed: unknown outcome", 500);
}

HttpReply handle_stop(const StopParams &params)
{
    if (!isSessionId(params.sessionId))
        return error_reply("invalidRequest", "invalid Core session ID", 400);
    auto &slot = managedCore();
    // Held from the session comparison through the stop, so that code taking the same mutex cannot
    // swap the core in between. stop_managed_core is therefore called with the mutex already
    // locked.
    std::lock_guard lock(slot.mutex);
    // With nothing running there is nothing to stop, which is a normal answer: 200 with stopped
    // false. A different session gives 409 and leaves the running core alone, so a client with an
    // old session ID cannot end a newer one.
    if (!slot.core)
        return stop_reply(params.sessionId, false, "notRunning", 200);
    if (slot.core->sessionId != params.sessionId)
        return stop_reply(params.sessionId, false, "sessionMismatch", 409);
    if (auto failure = stop_managed_core(slot)) {
        push_log_line("Helper could not stop the managed Core: " + failure->message);
        return error_reply("coreStopFailed", failure->message, 500);
    }
    return stop_reply(params.sessionId, true, std::nullopt, 200);
}

HttpReply handle_logs()
{
    // no-store keeps caches from answering a later request with old log text.
    return HttpReply{200, {{"content-type", TEXT_TYPE}, {"cache-control", "no-store"}}, logRing().joined(), false};
}

// Keeps to the ping's plain text and status 409, where the start and stop counterparts below
// answer in JSON with status 500.
HttpReply pingTaskFailed(const std::string &failure)
{
    return ping_reply(false, "Helper ping task failed: " + failure);
}

HttpReply startTaskFailed(const std::string &failure)
{
    return error_reply("internalError", "Core start task failed: " + failure, 500);
}

HttpReply stopTaskFailed(const std::string &failure)
{
    return error_reply("internalError", "Core stop task failed: " + failure, 500);
}

} // namespace helper
