#pragma once
// A plain HTTP client for the helper's end-to-end tests (POSIX sockets or
// Winsock), and the table of requests the helper must refuse.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2e {

using Socket = std::intptr_t; // -1: none

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool closedAfter = false;
    bool ok = false;
};

// A connection to 127.0.0.1:<port>, or -1.
Socket connectTo(std::uint16_t port);
void closeSocket(Socket socket);
bool sendAll(Socket socket, const std::string &data);

// Reads one reply from an open connection; `pending` keeps what was read beyond it.
Reply readReply(Socket socket, std::string &pending, bool headRequest = false);

// Whether the server closes the connection within `waitMs`.
bool closesSoon(Socket socket, int waitMs = 2000);

// One request on a connection of its own, and its reply.
Reply roundTrip(std::uint16_t port, const std::string &request, bool headRequest = false);

std::string get(const std::string &target, const std::string &extraHeaders = "Host: 127.0.0.1\r\n");
std::string post(const std::string &target, const std::string &body,
                 const std::string &extraHeaders = "Content-Type: application/json\r\n");
std::string startBody(const std::string &address, const std::string &session);

// The lines of a text split at line feeds (the last one may be empty).
std::vector<std::string> splitLines(const std::string &text);

extern const std::string PIPE_PREFIX;

// Sends every request the helper must refuse, and a few it must accept, to the
// helper at `port` whose core digest is `coreDigest` and whose executable is
// `helperPath`, and checks each reply and the log lines of the mismatching pings.
void expectRefusals(std::uint16_t port, const std::string &coreDigest, const std::string &helperPath);

} // namespace e2e
