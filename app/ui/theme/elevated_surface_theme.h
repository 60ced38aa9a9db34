#pragma once
// Raised layers (sheets, popups) sit on the elevated colour scheme that the
// theme around them carries (ThemeScope::elevatedColorScheme): in the app's
// dark theme every surface role one card step lighter, so a sheet's page
// colour equals the card colour below it, or with pure black on the plain
// dark scheme, so raised layers stay grey over a black page. A theme that
// carries none (a light one) is used as it is.
//
//   ElevatedSurfaceTheme { anchors.fill: parent; Surface { ... } }
//
// The item follows the nearest ThemeScope above it (its schemes, settings,
// motion, text scale and text theme) and publishes the raised scheme to
// its subtree as a ThemeScope of its own, carrying the same elevated scheme
// so that a layer raised again looks the same.

#include "ui/theme/following_theme_scope.h"
#include <QtQml/qqmlregistration.h>

class ElevatedSurfaceTheme : public FollowingThemeScope {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ElevatedSurfaceTheme(QQuickItem *parent = nullptr);

    // Whether `item` lies below an ElevatedSurfaceTheme (a plain lookup;
    // nothing is followed).
    static bool isIn(const QQuickItem *item) { return nearestScope<ElevatedSurfaceTheme>(item) != nullptr; }

protected:
    ColorScheme deriveScheme() const override;
};
