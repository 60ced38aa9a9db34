/*
 * Finds out which processes hold which sockets, from Linux netlink and /proc. A TCP connection is
 * turned into a row with its user and inode, by a direct kernel lookup or else by reading the TCP
 * table, and a Unix socket name is turned into the inodes of its listeners. Those inodes are then
 * matched against the "socket:[...]" links in the processes' fd folders. Each call reads the
 * system afresh and keeps no state, so sockets and processes may change between two steps.
 */
#include "platform/proc_sockets_posix.h"
#include "platform/error.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
// "0100007F:1F90" -> address and port in host order (the address column is
// the kernel's 32-bit value printed in hex, i.e. network order read as host).
bool parseEndpoint(const std::string &text, Ipv4Endpoint &out)
{
    const auto colon = text.find(':');
    // Eight hex digits, the colon and four more digits make 13 characters; the longer IPv6 form is
    // refused here.
    if (colon != 8 || text.size() != 13)
        return false;
    const std::string addressText = text.substr(0, 8);
    const std::string portText = text.substr(9);
    char *end = nullptr;
    const unsigned long raw = std::strtoul(addressText.c_str(), &end, 16);
    if (*end)
        return false;
    const unsigned long port = std::strtoul(portText.c_str(), &end, 16);
    if (*end)
        return false;
    // On a little-endian machine 0100007F lies in memory as 7F 00 00 01, and joining these bytes
    // from the highest down gives 0x7F000001. Working on bytes makes the result the same on a
    // big-endian machine.
    const auto network = static_cast<std::uint32_t>(raw);
    // The kernel printed the in-memory (network order) word as a host integer.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&network);
    out.address = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
                  std::uint32_t(bytes[3]);
    // The port column is already a plain number, so 1F90 is 8080 and needs no swapping.
    out.port = static_cast<std::uint16_t>(port);
    return true;
}
// The inode of a descriptor link "socket:[<inode>]", or nothing for any other link.
std::optional<std::uint64_t> socketInode(const char *target, std::size_t length)
{
    constexpr std::string_view prefix = "socket:[";
    const std::string_view text(target, length);
    // Demands at least one character between the prefix and the closing bracket, so "socket:[]" is
    // refused.
    if (text.size() <= prefix.size() + 1 || text.substr(0, prefix.size()) != prefix || text.back() != ']')
        return std::nullopt;
    std::uint64_t inode = 0;
    for (const char c : text.substr(prefix.size(), text.size() - prefix.size() - 1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        inode = inode * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return inode;
}
} // namespace

// Asks the kernel for the one socket with exactly these two ends. An empty result means either
// that there is no such socket or that the lookup itself failed; the two look the same to the
// caller, which is why findTcpRow goes on to the table.
std::optional<TcpRow> lookUpTcpSocket(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote)
{
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket, no dump
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The request carries addresses and ports in network order, while Ipv4Endpoint holds them in
    // host order.
    message.request.id.idiag_src[0] = htonl(rowLocal.address);
    message.request.id.idiag_sport = htons(rowLocal.port);
    message.request.id.idiag_dst[0] = htonl(rowRemote.address);
    message.request.id.idiag_dport = htons(rowRemote.port);
    // The kernel's cookie for the socket is not known, so the match must rest on the ends alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    // nl_pid stays 0, which addresses the message to the kernel.
    kernel.nl_family = AF_NETLINK;
    std::optional<TcpRow> row;
    // The reply is awaited only after a complete send, since recvfrom blocks and nothing would
    // answer a request that never left.
    if (::sendto(link, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        // Aligned because the bytes are read in place as a netlink header.
        alignas(nlmsghdr) char reply[1024];
        ssize_t got;
        sockaddr_nl sender{};
        // A signal can interrupt the wait without any answer being lost, so the receive is
        // repeated.
        do {
            socklen_t senderLength = sizeof sender;
            got = ::recvfrom(link, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&sender), &senderLength);
        } while (got < 0 && errno == EINTR);
        const auto *header = reinterpret_cast<const nlmsghdr *>(reply);
        // Only the kernel's answer counts (port 0), never another process's.
        if (got > 0 && sender.nl_family == AF_NETLINK && sender.nl_pid == 0 && NLMSG_OK(header, static_cast<unsigned>(got)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            // The checks above ensure that a whole inet_diag_msg was received before it is read.
            // An error reply, such as the one for a socket not found, has another message type and
            // leaves the row empty.
            const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            // With no socket of exactly these ends the kernel may answer with
            // a listener on the local end: only the exact socket counts.
            if (found->idiag_family == AF_INET && found->id.idiag_src[0] == htonl(rowLocal.address) &&
                found->id.idiag_sport == htons(rowLocal.port) && found->id.idiag_dst[0] == htonl(rowRemote.address) &&
                found->id.idiag_dport == htons(rowRemote.port))
                row = TcpRow{found->idiag_uid, found->idiag_inode};
        }
    }
    ::close(link);
    return row;
}

std::optional<TcpRow> findTcpRow(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote)
{
    // The lookup finds the socket at once; the table holds a row per socket of
    // the machine and takes long to make. It is still read when the lookup
    // finds nothing (the kernel may lack the lookup), so both agree on every
    // answer.
    if (auto row = lookUpTcpSocket(rowLocal, rowRemote))
        return row;
    return scanTcpTable(rowLocal, rowRemote);
}

// Reads the table from top to bottom and returns the first row whose two ends both match. A row
// that is short or does not parse is skipped; only a table that cannot be opened throws.
std::optional<TcpRow> scanTcpTable(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote)
{
    std::ifstream table("/proc/net/tcp");
    if (!table)
        throw lastError("read TCP table", "/proc/net/tcp");
    // Read whole and cut into fields by hand: the table holds a row per
    // socket of the machine.
    const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    std::string_view rest(text);
    const std::size_t header = rest.find('\n');
    // Drops the line of column titles; if there is no line break at all, nothing is left to scan.
    rest.remove_prefix(header == std::string_view::npos ? rest.size() : header + 1);
    std::string_view fields[10];
    while (!rest.empty()) {
        // For a last line without a line break, end is npos and substr takes all that remains.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::size_t count = 0;
        // A run of spaces counts as one separator, and whatever follows the tenth field is
        // ignored. The fields are views into text, so they stay valid while the function runs.
        while (count < 10) {
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const std::size_t stop = std::min(line.find(' '), line.size());
            fields[count++] = line.substr(0, stop);
            line.remove_prefix(stop);
        }
        if (count < 10)
            continue;
        Ipv4Endpoint local, remote;
        // Counting from 0, fields 1 and 2 are the two ends, 7 is the uid and 9 the inode.
        if (!parseEndpoint(std::string(fields[1]), local) || !parseEndpoint(std::string(fields[2]), remote))
            continue;
        if (local.address != rowLocal.address || local.port != rowLocal.port || remote.address != rowRemote.address ||
            remote.port != rowRemote.port)
            continue;
        std::uint32_t uid = 0;
        std::uint64_t inode = 0;
        const auto uidRead = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
        const auto inodeRead = std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode);
        if (uidRead.ec != std::errc() || inodeRead.ec != std::errc())
            continue;
        return TcpRow{uid, inode};
    }
    return std::nullopt;
}

// Collects the inodes of listening sockets with this name. An abstract socket appears in the table
// with a leading @, and a file socket matches by the last part of its path: for "abc", both "@abc"
// and "/run/x/abc" match, but "/run/xabc" does not. Several sockets may match, so all their inodes
// are returned.
std::vector<std::uint64_t> listeningUnixSocketInodes(const std::string &name)
{
    std::ifstream table("/proc/net/unix");
    if (!table)
        throw lastError("read Unix socket table", "/proc/net/unix");
    constexpr unsigned long acceptingConnections = 0x10000; // __SO_ACCEPTCON
    std::vector<std::uint64_t> inodes;
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, refCount, protocol, flagsText, type, state;
        std::uint64_t inode = 0;
        if (!(fields >> slot >> refCount >> protocol >> flagsText >> type >> state >> inode))
            continue;
        std::string path;
        // The rest of the line is taken whole because a path may contain spaces. An unnamed socket
        // has nothing here and never matches.
        std::getline(fields, path);
        const auto start = path.find_first_not_of(' ');
        path = start == std::string::npos ? std::string() : path.substr(start);
        const unsigned long flags = std::strtoul(flagsText.c_str(), nullptr, 16);
        const bool named = path == "@" + name ||
                           (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                            path[path.size() - name.size() - 1] == '/');
        // A connected socket can show the same name as its listener, so the flag is needed to keep
        // only the sockets that accept connections.
        if ((flags & acceptingConnections) && named)
            inodes.push_back(inode);
    }
    return inodes;
}

// Compares the links in each readable /proc/<pid>/fd folder with the text made from the inode. A
// process whose folder cannot be opened is skipped, so the result depends on the caller's rights,
// and an empty list does not prove that nobody holds the socket.
std::vector<std::uint32_t> processesHoldingSocket(std::uint64_t inode)
{
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::vector<std::uint32_t> pids;
    DIR *proc = opendir("/proc");
    if (!proc)
        return pids;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        // Names that are not plain numbers, such as "self", leave *end at a letter and are passed
        // over.
        if (*end || pid == 0)
            continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR *fds = opendir(fdDir.c_str());
        if (!fds)
            continue;
        bool holds = false;
        while (dirent *fd = readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            char target[64] = {};
            const std::string link = fdDir + "/" + fd->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            // Both length and text must agree. The wanted text has at most 29 characters, so a
            // link cut at 63 can never match by accident.
            if (length > 0 && wanted.compare(0, std::string::npos, target, static_cast<std::size_t>(length)) == 0) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (holds)
            pids.push_back(static_cast<std::uint32_t>(pid));
    }
    closedir(proc);
    return pids;
}

namespace {
// Whether process `pid` holds descriptors of both the socket with `inode` and
// one of the sockets with `anyOf` (false when its descriptors cannot be read).
bool holdsSockets(unsigned long pid, std::uint64_t inode, const std::vector<std::uint64_t> &anyOf)
{
    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "/proc/%lu/fd", pid);
    // Holding the folder open lets readlinkat resolve each entry by its bare name, without
    // building a full path for it.
    const int fdDir = ::open(fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return false;
    // From here the stream owns fdDir, and closedir closes both; only when fdopendir fails must
    // the descriptor be closed by itself.
    DIR *fds = fdopendir(fdDir);
    if (!fds) {
        ::close(fdDir);
        return false;
    }
    bool holdsInode = false, holdsOther = false;
    while (const dirent *fd = readdir(fds)) {
        if (fd->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t length = readlinkat(fdDir, fd->d_name, target, sizeof target);
        // A target that fills the buffer may have been cut. Socket links are far shorter, so
        // skipping it loses none of them.
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
            continue;
        const auto held = socketInode(target, static_cast<std::size_t>(length));
        if (!held)
            continue;
        // The two sockets may turn up in either order, so each result is kept until both are found
        // or the entries run out.
        holdsInode = holdsInode || *held == inode;
        holdsOther = holdsOther || std::find(anyOf.begin(), anyOf.end(), *held) != anyOf.end();
        if (holdsInode && holdsOther)
            break;
    }
    closedir(fds);
    return holdsInode && holdsOther;
}
} // namespace

// Returns one process that holds both the given socket and one of anyOf, or nothing. When several
// qualify, the hint wins, and after it the first one that /proc lists.
std::optional<std::uint32_t> processHoldingSockets(std::uint64_t inode, const std::vector<std::uint64_t> &anyOf,
                                                   std::optional<std::uint32_t> first)
{
    // A hint that still holds both sockets spares the walk through /proc. It is tested afresh
    // because the process may have ended or closed a socket since.
    if (first && *first != 0 && holdsSockets(*first, inode, anyOf))
        return first;
    DIR *proc = opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<std::uint32_t> found;
    while (!found) {
        const dirent *entry = readdir(proc);
        if (!entry)
            break;
        char *end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        // The hint has already failed its test above, so it is not examined a second time.
        if (*end || pid == 0 || (first && pid == *first))
            continue;
        if (holdsSockets(pid, inode, anyOf))
            found = static_cast<std::uint32_t>(pid);
    }
    closedir(proc);
    return found;
}

} // namespace platform
