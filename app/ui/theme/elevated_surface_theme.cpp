#include "ui/theme/elevated_surface_theme.h"

#include "ui/theme/theme_extensions.h"

#include <algorithm>

ElevatedSurfaceTheme::ElevatedSurfaceTheme(QQuickItem *parent) : ThemeScope(parent)
{
    _tracker = new ScopeTracker(this, &isScope<ThemeScope>, this);
    connect(_tracker, &ScopeTracker::scopeChanged, this, &ElevatedSurfaceTheme::follow);
    follow();
}

ColorScheme ElevatedSurfaceTheme::deriveScheme() const
{
    if (!dark())
        return ThemeScope::deriveScheme();
    const ColorScheme plainDark = seededColorScheme(Brightness::dark, seedColor().rgba(), colorStyle());
    return elevatedSchemeFor(plainDark, pureBlack());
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
        if (!std::equal(std::begin(outer->textTheme().slots), std::end(outer->textTheme().slots),
                        std::begin(textTheme().slots)))
            setTextTheme(outer->textTheme());
        rebuild();
    };
    if (outer) {
        _connections << connect(outer, &ThemeScope::settingsChanged, this, copy)
                     << connect(outer, &ThemeScope::reduceMotionChanged, this, copy)
                     << connect(outer, &ThemeScope::textScaleChanged, this, copy)
                     << connect(outer, &ThemeScope::textThemeChanged, this, copy);
    }
    copy();
    rebuild();
}
