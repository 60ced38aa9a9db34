#pragma once
// A theme scope that shows the theme of the nearest ThemeScope above it:
// it follows that scope's settings, motion, text scale and text theme and
// publishes them to its own subtree. Subclasses change one part of what
// they follow (ElevatedSurfaceTheme the colour scheme, TextScaleScope the
// text scale).

#include "ui/inherited_scope.h"
#include "ui/theme/theme_scope.h"

class FollowingThemeScope : public ThemeScope {
    Q_OBJECT
public:
    explicit FollowingThemeScope(QQuickItem *parent = nullptr);
    ~FollowingThemeScope() override;

protected:
    // The outer scope's schemes (the plain default outside any).
    ColorScheme deriveScheme() const override;
    std::optional<ColorScheme> deriveElevatedScheme() const override;
    // The scope followed, or none outside any.
    const ThemeScope *outerTheme() const { return _tracker ? _tracker->scopeAs<ThemeScope>() : nullptr; }
    // The text scale this scope shows over the outer one's.
    virtual double followedTextScale(const ThemeScope &outer) const { return outer.textScale(); }
    // Copies the outer scope's values again (after a subclass's own setting changed).
    void follow();

private:
    ScopeTracker *_tracker = nullptr;
    QList<QMetaObject::Connection> _connections;
};
