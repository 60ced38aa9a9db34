#pragma once
// What the home screens and the server list share about servers (nodes):
// which proxy groups the user sees, which node is in use now (a walk of at
// most four groups down from the first shown group), how a node's name is
// cleaned for display, how a country is read from a name (flag emoji, alias
// table, capital runs) and given a badge colour, and how a latency is
// coloured and written. Node names are free text from the subscription: they
// are only ever shown as plain text.

#include "models/proxy_group.h"
#include "providers/state/providers.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ServerGroups {

// The shown groups: in global mode the first group named "GLOBAL", then every
// select group other than "GLOBAL" with members, in their order.
std::vector<Group> shownGroups(const std::vector<Group> &groups, bool globalMode);

// The node in use: from the first shown group's selected member, at most four
// steps down through the groups' `now`; it stops at a group whose `now` is
// none, empty or an information entry (and keeps that group's name).
std::optional<std::string> currentNode(const std::vector<Group> &shown, const std::vector<Group> &allGroups,
                                       const std::optional<std::string> &selectedOfFirst);

// True for a member that carries subscription information, not a server.
bool isInfoNode(const QString &name);

} // namespace ServerGroups

// The name without flag emoji, trimmed.
QString displayNodeName(const QString &name);
// Two capital letters, or none.
std::optional<QString> countryCodeOf(const QString &name);

namespace CountryBadges {
inline constexpr std::uint32_t palette[7] = {0xFF1F5EFF, 0xFFFF6B3D, 0xFF12B886, 0xFF7950F2,
                                             0xFFE64980, 0xFF1098AD, 0xFFF59F00};
// The palette entry of a code: the sum of its UTF-16 units modulo 7.
int paletteIndex(const QString &code);
// The badge colour of a node name: the palette's for a name with a country,
// else `primary`.
QColor colorOf(const std::optional<QString> &name, const QColor &primary);
} // namespace CountryBadges

// A latency in milliseconds: none or 0 no result, negative a timeout.
QColor delayColor(std::optional<int> delay, const QColor &muted, const QColor &error);
QString delayText(std::optional<int> delay);

// The groups shown to the user, and the node in use (or none).
extern const state::Provider<std::vector<Group>> velnorGroupsProvider;
extern const state::Provider<std::optional<std::string>> velnorCurrentNodeProvider;
