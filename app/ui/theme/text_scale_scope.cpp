/*
 * Puts a positive override in place of the outer scope's text scale and follows again whenever the
 * override changes.
 */
#include "ui/theme/text_scale_scope.h"

TextScaleScope::TextScaleScope(QQuickItem *parent) : FollowingThemeScope(parent)
{
    // While the base constructor runs, a virtual call cannot reach this class's followedTextScale,
    // so following starts here.
    follow();
}

void TextScaleScope::setTextScaleOverride(double scale)
{
    if (scale == _override)
        return;
    _override = scale;
    follow();
    Q_EMIT textScaleOverrideChanged();
}

double TextScaleScope::followedTextScale(const ThemeScope &outer) const
{
    return _override > 0 ? _override : outer.textScale();
}
