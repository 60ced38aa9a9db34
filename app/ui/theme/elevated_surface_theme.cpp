#include "ui/theme/elevated_surface_theme.h"

#include <algorithm>

ElevatedSurfaceTheme::ElevatedSurfaceTheme(QQuickItem *parent) : ThemeScope(parent)
{
    _tracker = new ScopeTracker(this, &isScope<ThemeScope>, this);
    connect(_tracker, &ScopeTracker::scopeChanged, this, &ElevatedSurfaceTheme::follow);
    follow();
}

// Deleted while it still has a parent item, the item leaves its parent in
// QQuickItem's destructor: the scope it then finds must not reach this
// half-destroyed theme.
ElevatedSurfaceTheme::~ElevatedSurfaceTheme() { disconnect(_tracker, nullptr, this, nullptr); }

ColorScheme ElevatedSurfaceTheme::deriveScheme() const
{
    const std::optional<ColorScheme> elevated = deriveElevatedScheme();
    if (elevated)
        return *elevated;
    const ThemeScope *theme = outerTheme();
    return theme ? theme->scheme() : ThemeScope::deriveScheme();
}

std::optional<ColorScheme> ElevatedSurfaceTheme::deriveElevatedScheme() const
{
    const ThemeScope *theme = outerTheme();
    return theme ? theme->elevatedColorScheme() : ThemeScope::deriveElevatedScheme();
}

void ElevatedSurfaceTheme::follow()
{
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
        setTextScale(outer->textScale());
        setDialogRadius(outer->dialogRadius());
        setPlatform(outer->platform());
        if (!std::equal(std::begin(outer->textTheme().slots), std::end(outer->textTheme().slots),
                        std::begin(textTheme().slots)))
            setTextTheme(outer->textTheme());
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
    rebuild();
}
