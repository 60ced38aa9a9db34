/*
 * Asks the kernel for the Wi-Fi name in two exchanges over one generic netlink socket: first for
 * the number it gave the nl80211 family, then for a dump of the wireless interfaces under that
 * number. GenericNetlink frames the requests and collects the answers; walkMessages and
 * walkAttributes split them and hand each piece to a callback. ssidFromInterfaceDump works on the
 * bytes alone and needs no socket.
 */
#include "platform/wifi_ssid.h"
#include "platform/error.h"
#include "platform/utf8.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace platform {

namespace {

// One netlink socket of the generic family, closed with the object.
class GenericNetlink {
public:
    GenericNetlink()
    {
        _fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        if (_fd < 0)
            throw lastError("open generic netlink");
        // The kernel answers at once; a limit keeps a wedged socket from hanging the caller.
        timeval limit{2, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // The port id stays zero, which lets the kernel assign one.
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (::bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            // Taken before close, which may change errno. The destructor does not run when a
            // constructor throws, so the socket has to be closed here.
            const Error error = lastError("bind generic netlink");
            ::close(_fd);
            throw error;
        }
    }
    ~GenericNetlink() { ::close(_fd); }
    // A copy would close the same descriptor a second time.
    GenericNetlink(const GenericNetlink &) = delete;
    GenericNetlink &operator=(const GenericNetlink &) = delete;

    // Sends one request: a generic header with `command`, then `attributes`.
    void send(std::uint16_t type, std::uint16_t flags, std::uint8_t command, const std::string &attributes)
    {
        // 16 bytes of netlink header and 4 of generic header, zeroed; the attributes follow at
        // offset 20.
        std::string frame(NLMSG_HDRLEN + GENL_HDRLEN, '\0');
        auto *header = reinterpret_cast<nlmsghdr *>(frame.data());
        header->nlmsg_type = type;
        header->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
        header->nlmsg_seq = ++_sequence;
        auto *generic = reinterpret_cast<genlmsghdr *>(frame.data() + NLMSG_HDRLEN);
        generic->cmd = command;
        generic->version = 1;
        frame += attributes;
        // Appending may have moved the string's storage, so the earlier pointer can no longer be
        // used.
        header = reinterpret_cast<nlmsghdr *>(frame.data());
        // The length covers headers and attributes: the family lookup adds a 12-byte attribute,
        // which makes 32.
        header->nlmsg_len = static_cast<std::uint32_t>(frame.size());
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
            throw lastError("send generic netlink request");
    }

    // The frames of the answer to the last request: one datagram, or for a
    // dump every datagram up to and including the one that ends it.
    std::string receive(bool dump)
    {
        std::string frames;
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            // Each call takes one datagram and drops what exceeds the buffer, so the buffer's size
            // limits a datagram and not the whole answer.
            const ssize_t got = ::recv(_fd, buffer.data(), buffer.size(), 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                // The two-second limit also ends here, as EAGAIN.
                throw lastError("receive generic netlink answer");
            }
            const std::string_view datagram(buffer.data(), static_cast<std::size_t>(got));
            frames.append(datagram);
            if (!dump || endsDump(datagram))
                return frames;
        }
    }

private:
    static bool endsDump(std::string_view datagram)
    {
        // A datagram too short for a header ends the dump, as no end marker can be read from it.
        bool end = datagram.size() < NLMSG_HDRLEN;
        std::size_t at = 0;
        while (!end && at + NLMSG_HDRLEN <= datagram.size()) {
            nlmsghdr header;
            std::memcpy(&header, datagram.data() + at, sizeof header);
            // A length below the header's size must stop the walk: with zero, the position would
            // never move.
            if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR || header.nlmsg_len < NLMSG_HDRLEN)
                end = true;
            at += NLMSG_ALIGN(header.nlmsg_len);
        }
        return end;
    }

    int _fd = -1;
    std::uint32_t _sequence = 0;
};

std::string attribute(std::uint16_t type, std::string_view payload)
{
    nlattr header{};
    header.nla_type = type;
    // The length leaves out the padding added below: a payload of 5 bytes gives a length of 9 in
    // 12 bytes.
    header.nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + payload.size());
    std::string bytes(reinterpret_cast<const char *>(&header), sizeof header);
    bytes.append(payload);
    bytes.resize(NLA_ALIGN(bytes.size()), '\0');
    return bytes;
}

// Calls `visit` for each frame that holds a generic message of `type` (its
// attributes); false when the frames are malformed. An error frame other
// than a plain acknowledgement throws with its error number.
bool walkMessages(std::string_view frames, std::uint16_t type,
                  const std::function<void(std::string_view attributes)> &visit, const char *operation)
{
    std::size_t at = 0;
    while (at + NLMSG_HDRLEN <= frames.size()) {
        nlmsghdr header;
        // Copied out, since the bytes in a view need not be aligned for the struct.
        std::memcpy(&header, frames.data() + at, sizeof header);
        // The loop's condition keeps the position within the frames, so the subtraction cannot
        // wrap.
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > frames.size() - at)
            return false;
        const std::string_view body = frames.substr(at + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
        if (header.nlmsg_type == NLMSG_DONE)
            return true;
        if (header.nlmsg_type == NLMSG_ERROR) {
            // The kernel sends a negated errno value: -2 is thrown as 2, ENOENT. Zero is an
            // acknowledgement, and the walk goes on.
            int code = 0;
            if (body.size() >= sizeof code)
                std::memcpy(&code, body.data(), sizeof code);
            if (code != 0)
                throw Error(operation, -code, systemErrorText(-code));
        } else if (header.nlmsg_type == type && body.size() >= GENL_HDRLEN) {
            visit(body.substr(GENL_HDRLEN));
        }
        at += NLMSG_ALIGN(header.nlmsg_len);
    }
    // A rest too short for a header counts as malformed.
    return at == frames.size();
}

// Calls `visit` for each attribute; stops at a malformed one.
void walkAttributes(std::string_view attributes, const std::function<void(std::uint16_t, std::string_view)> &visit)
{
    std::size_t at = 0;
    while (at + NLA_HDRLEN <= attributes.size()) {
        nlattr header;
        std::memcpy(&header, attributes.data() + at, sizeof header);
        // This also catches a zero length, on which the loop would never advance.
        if (header.nla_len < NLA_HDRLEN || header.nla_len > attributes.size() - at)
            return;
        // The top bits of the type are flags for nesting and byte order; the mask leaves the bare
        // number to compare.
        visit(static_cast<std::uint16_t>(header.nla_type & NLA_TYPE_MASK),
              attributes.substr(at + NLA_HDRLEN, header.nla_len - NLA_HDRLEN));
        at += NLA_ALIGN(header.nla_len);
    }
}

// The nl80211 family's number, or none when the kernel has no wireless stack.
std::optional<std::uint16_t> nl80211Family(GenericNetlink &netlink)
{
    // The count of 8 takes in the literal's terminating null, which belongs to a name attribute.
    netlink.send(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, attribute(CTRL_ATTR_FAMILY_NAME, std::string_view("nl80211", 8)));
    std::optional<std::uint16_t> family;
    try {
        // The answer is a temporary that lives until the whole call has ended, so the views passed
        // to the callbacks stay valid.
        walkMessages(netlink.receive(false), GENL_ID_CTRL, [&](std::string_view attributes) {
            walkAttributes(attributes, [&](std::uint16_t type, std::string_view payload) {
                if (type == CTRL_ATTR_FAMILY_ID && payload.size() >= sizeof(std::uint16_t)) {
                    std::uint16_t id;
                    std::memcpy(&id, payload.data(), sizeof id);
                    family = id;
                }
            });
        }, "look up nl80211");
    } catch (const Error &error) {
        // The controller's answer for a family it does not know; other errors go on to the caller.
        if (error.code() == ENOENT)
            return std::nullopt;
        throw;
    }
    return family;
}

} // namespace

std::optional<std::string> ssidFromInterfaceDump(std::string_view frames, std::uint16_t family)
{
    std::optional<std::string> ssid;
    walkMessages(frames, family, [&](std::string_view attributes) {
        // A callback cannot end the walk, so once a name is found the later interfaces are passed
        // over.
        if (ssid)
            return;
        // The attributes may come in either order, so both are gathered before they are judged. An
        // interface that states no type stays empty here and matches neither kind below.
        std::optional<std::uint32_t> kind;
        std::optional<std::string_view> name;
        walkAttributes(attributes, [&](std::uint16_t type, std::string_view payload) {
            if (type == NL80211_ATTR_IFTYPE && payload.size() >= sizeof(std::uint32_t)) {
                std::uint32_t value;
                std::memcpy(&value, payload.data(), sizeof value);
                kind = value;
            } else if (type == NL80211_ATTR_SSID && !payload.empty()) {
                // Only a view into the frames; toValidUtf8 makes the copy that is returned.
                name = payload;
            }
        });
        // A station (or a peer-to-peer client) is connected to the network it names;
        // an access point's SSID is the network it offers.
        if (name && (kind == NL80211_IFTYPE_STATION || kind == NL80211_IFTYPE_P2P_CLIENT))
            ssid = toValidUtf8(*name);
    }, "list wireless interfaces");
    return ssid;
}

std::optional<std::string> currentWifiSsid()
{
    GenericNetlink netlink;
    const std::optional<std::uint16_t> family = nl80211Family(netlink);
    if (!family)
        return std::nullopt;
    // The dump flag asks for all interfaces, whose frames may spread over several datagrams;
    // receive(true) therefore reads on to the end marker.
    netlink.send(*family, NLM_F_DUMP, NL80211_CMD_GET_INTERFACE, {});
    return ssidFromInterfaceDump(netlink.receive(true), *family);
}

bool wifiSsidReadable() { return true; }

} // namespace platform
