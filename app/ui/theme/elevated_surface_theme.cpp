#include "ui/theme/elevated_surface_theme.h"

ElevatedSurfaceTheme::ElevatedSurfaceTheme(QQuickItem *parent) : FollowingThemeScope(parent)
{
    follow();
}

// The elevated scheme the outer theme carries, when it carries one.
ColorScheme ElevatedSurfaceTheme::deriveScheme() const
{
    const std::optional<ColorScheme> elevated = deriveElevatedScheme();
    return elevated ? *elevated : FollowingThemeScope::deriveScheme();
}
