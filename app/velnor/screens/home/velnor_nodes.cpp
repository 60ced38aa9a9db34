/*
 * Gives QML the name and latency helpers of server_groups.h: each call turns its QML argument into
 * the type the helper takes, and a missing country code into an empty text. It keeps no state
 * between calls.
 */
#include "velnor/screens/home/velnor_nodes.h"

#include "velnor/screens/home/home_glyphs.h"
#include "velnor/screens/home/server_groups.h"

#include <QQmlEngine>

namespace {

std::optional<int> delayOf(const QVariant &delay)
{
    if (!delay.isValid() || delay.isNull())
        return std::nullopt;
    // A value that does not convert to a number clears `ok` and counts as no latency, not as 0.
    bool ok = false;
    const int value = delay.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

VelnorNodes::VelnorNodes(QObject *parent) : QObject(parent)
{
    HomeGlyphs::registerGlyphs();
}

VelnorNodes *VelnorNodes::create(QQmlEngine *, QJSEngine *)
{
    return new VelnorNodes;
}

QString VelnorNodes::displayName(const QString &name) const { return displayNodeName(name); }

QString VelnorNodes::countryCode(const QString &name) const { return countryCodeOf(name).value_or(QString()); }

QColor VelnorNodes::badgeColor(const QString &name, const QColor &primary) const
{
    // An empty name is passed as none, which gives `primary`.
    return CountryBadges::colorOf(name.isEmpty() ? std::nullopt : std::optional(name), primary);
}

QColor VelnorNodes::delayColor(const QVariant &delay, const QColor &muted, const QColor &error) const
{
    // The leading :: is needed: inside the class the plain name finds this member, not the free
    // function.
    return ::delayColor(delayOf(delay), muted, error);
}

QString VelnorNodes::delayText(const QVariant &delay) const { return ::delayText(delayOf(delay)); }
