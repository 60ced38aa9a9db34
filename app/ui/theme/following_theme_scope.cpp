/*
 * Mirrors the nearest outer ThemeScope into this one. A ScopeTracker reports when that scope
 * changes, and follow then moves the signal connections to the new scope, copies its settings and
 * rebuilds. The derive methods read the outer schemes on request, so those are not stored by the
 * copy step.
 */
#include "ui/theme/following_theme_scope.h"

#include <algorithm>

FollowingThemeScope::FollowingThemeScope(QQuickItem *parent) : ThemeScope(parent)
{
    // follow is not called here, since virtual calls in a base constructor miss subclass
    // overrides; ElevatedSurfaceTheme calls it from its own constructor.
    _tracker = new ScopeTracker(this, &isScope<ThemeScope>, this);
    connect(_tracker, &ScopeTracker::scopeChanged, this, &FollowingThemeScope::follow);
}

// Deleted while it still has a parent item, the item leaves its parent in
// QQuickItem's destructor: the scope it then finds must not reach this
// half-destroyed theme.
FollowingThemeScope::~FollowingThemeScope() { disconnect(_tracker, nullptr, this, nullptr); }

ColorScheme FollowingThemeScope::deriveScheme() const
{
    const ThemeScope *theme = outerTheme();
    return theme ? theme->scheme() : ThemeScope::deriveScheme();
}

std::optional<ColorScheme> FollowingThemeScope::deriveElevatedScheme() const
{
    const ThemeScope *theme = outerTheme();
    // An outer theme without an elevated scheme passes on that absence; the default serves only
    // when there is no outer theme.
    return theme ? theme->elevatedColorScheme() : ThemeScope::deriveElevatedScheme();
}

void FollowingThemeScope::follow()
{
    // Old connections go first, so repeated calls neither stack up copies nor leave a former scope
    // driving this one.
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    auto *outer = _tracker->scopeAs<ThemeScope>();
    auto copy = [this, outer] {
        if (!outer)
            return;
        setSeedColor(outer->seedColor());
        setColorStyle(outer->colorStyle());
        setPureBlack(outer->pureBlack());
        setDark(outer->dark());
        setReduceMotion(outer->reduceMotion());
        setTextScale(followedTextScale(*outer));
        setDialogRadius(outer->dialogRadius());
        setPlatform(outer->platform());
        // Compares slot by slot, so an equal text theme is not set again.
        if (!std::equal(std::begin(outer->textTheme().slots), std::end(outer->textTheme().slots),
                        std::begin(textTheme().slots)))
            setTextTheme(outer->textTheme());
        // The outer schemes can change while the copied settings stay equal, so the rebuild does
        // not depend on a setter having changed something.
        rebuild();
    };
    if (outer) {
        _connections << connect(outer, &ThemeScope::settingsChanged, this, copy)
                     << connect(outer, &ThemeScope::reduceMotionChanged, this, copy)
                     << connect(outer, &ThemeScope::textScaleChanged, this, copy)
                     << connect(outer, &ThemeScope::textThemeChanged, this, copy)
                     << connect(outer, &ThemeScope::schemeChanged, this, copy)
                     << connect(outer, &ThemeScope::elevatedSchemeChanged, this, copy);
    }
    copy();
    // Without an outer scope, copy returns before its own rebuild; this call covers that case.
    rebuild();
}
