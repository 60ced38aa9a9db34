#pragma once
// Raised layers (sheets, popups) of a dark theme sit on the elevated
// scheme: every surface role one card step lighter, so a sheet's page
// colour equals the card colour below it. With pure black on, raised
// layers take the plain dark scheme instead, so they stay grey over a black
// page. Light themes are unchanged.
//
//   ElevatedSurfaceTheme { anchors.fill: parent; Surface { ... } }
//
// The item follows the nearest ThemeScope above it (seed, brightness,
// style, pure black, motion, text scale and text theme) and publishes the
// elevated scheme to its subtree as a ThemeScope of its own.

#include "ui/theme/theme_scope.h"
#include <QtQml/qqmlregistration.h>

class ElevatedSurfaceTheme : public ThemeScope {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ElevatedSurfaceTheme(QQuickItem *parent = nullptr);

    // Whether `item` lies below an ElevatedSurfaceTheme (a plain lookup;
    // nothing is followed).
    static bool isIn(const QQuickItem *item) { return nearestScope<ElevatedSurfaceTheme>(item) != nullptr; }

protected:
    ColorScheme deriveScheme() const override;

private:
    void follow();
    ScopeTracker *_tracker = nullptr;
    QList<QMetaObject::Connection> _connections;
};
