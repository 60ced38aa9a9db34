#pragma once
// The helper's HTTP routes (ping, start, stop, logs): the checks of a request's
// head and body, the work of each route and the replies, without the transport.

#include "service/http_request.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace helper {

inline constexpr const char *PROTOCOL_HEADER = "x-quillex-helper-protocol";
inline constexpr const char *PROTOCOL_VERSION = "8";
inline constexpr std::size_t BODY_LIMIT = 4096;
inline constexpr const char *CORE_ADDRESS_PREFIX = "\\\\.\\pipe\\VelnorCore_";

struct HttpReply {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // Content-Length is added when sent
    std::string body;
    bool close = false; // end the connection after this reply
};

enum class Rejection {
    NotFound,
    ForbiddenClient,
    InvalidQuery,
    UndecodableBody,
    BodyTooLarge,
    LengthRequired,
    InvalidHeader,
    MethodNotAllowed,
    Unhandled,
};

struct StartParams {
    std::string address;
    std::string sessionId;
};
struct StopParams {
    std::string sessionId;
};

HttpReply error_body(const std::string &code, const std::string &message, std::optional<int> osError, unsigned status);
HttpReply error_reply(const std::string &code, const std::string &message, unsigned status);
HttpReply stop_reply(const std::string &sessionId, bool stopped, std::optional<std::string> reason, unsigned status);
// 200 with the helper's path, or 409 with the error's text; both plain text
// with the protocol header.
HttpReply ping_reply(bool success, const std::string &text);
HttpReply handle_rejection(Rejection rejection);

// What to do with a request once its head has arrived.
struct ReadBody {
    enum class Route { Start, Stop };
    Route route;
    std::size_t length;
};
struct PingWork {
    std::string coreSha256;
};
struct LogsWork {};
using HeadDecision = std::variant<HttpReply, ReadBody, PingWork, LogsWork>;

// The local-client guard, the route match, the ping query and the body's
// length and type, in that order. Nothing of the body has been read yet.
HeadDecision routeHead(const HttpRequestHead &head);

// Decodes the body of start or stop.
std::variant<HttpReply, StartParams, StopParams> routeBody(ReadBody::Route route, std::string_view body);

bool isSessionId(std::string_view text);
bool isCoreAddress(std::string_view text);

// Tells whether the process that sent the start request serves the pipe
// address it names.
using PipeOwnerCheck = std::function<bool(const std::string &address)>;

// The work of the routes (ping, start and stop run on the blocking pool).
HttpReply handle_ping(const std::string &coreSha256);
HttpReply handle_start(const StartParams &params, const PipeOwnerCheck &requesterServesPipe);
HttpReply handle_stop(const StopParams &params);
HttpReply handle_logs();

// The replies for a worker task that ended abnormally.
HttpReply pingTaskFailed(const std::string &failure);
HttpReply startTaskFailed(const std::string &failure);
HttpReply stopTaskFailed(const std::string &failure);

} // namespace helper
