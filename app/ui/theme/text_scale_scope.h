#pragma once
// Shows the theme around it at another text scale: everything below it
// reads the colours, motion and text theme of the nearest ThemeScope above,
// and its text slots at `textScaleOverride` (0, the default: the outer
// scope's scale).
//
//   TextScaleScope { anchors.fill: parent; textScaleOverride: systemTextScale; Column { ... } }

#include "ui/theme/following_theme_scope.h"

#include <QtQml/qqmlregistration.h>

class TextScaleScope : public FollowingThemeScope {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double textScaleOverride READ textScaleOverride WRITE setTextScaleOverride NOTIFY textScaleOverrideChanged)
public:
    explicit TextScaleScope(QQuickItem *parent = nullptr);

    double textScaleOverride() const { return _override; }
    void setTextScaleOverride(double scale);

Q_SIGNALS:
    void textScaleOverrideChanged();

protected:
    double followedTextScale(const ThemeScope &outer) const override;

private:
    double _override = 0;
};
