#include "ui/controls/button_themes.h"

#include "ui/motion/elastic_press.h"

void TonalButtonTheme::setOnSharedPane(bool on)
{
    if (on == _onSharedPane)
        return;
    _onSharedPane = on;
    publish();
    Q_EMIT changed();
}

void TonalButtonTheme::setUseGlass(bool use)
{
    if (use == _useGlass)
        return;
    _useGlass = use;
    publish();
    Q_EMIT changed();
}

void TonalButtonTheme::setSize(Size size)
{
    if (size == _size)
        return;
    _size = size;
    Q_EMIT changed();
}

ButtonStyle themedButtonStyle(const QQuickItem *item, ButtonKind kind, const ButtonContext &context)
{
    ButtonStyle style;
    bool elastic = false;
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (qobject_cast<CommonMinIconButtonTheme *>(p)) {
            style = style.merge(ButtonStyles::minIconTheme(kind, context));
        } else if (auto *tonal = qobject_cast<TonalButtonTheme *>(p)) {
            style = style.merge(ButtonStyles::tonalTheme(kind, tonal->setting(), tonal->tonalSize(), context));
            break; // a tonal theme replaces the themes above it
        } else if (qobject_cast<ElasticButton *>(p)) {
            elastic = true;
        }
    }
    ButtonStyle out = style.merge(ButtonStyles::defaults(kind, context));
    // Below an elastic button the swell is the press feedback of filled and
    // icon buttons: no splash, and no overlay while pressed (hover and focus
    // keep theirs).
    if (elastic && (kind == ButtonKind::filled || kind == ButtonKind::icon) && !style.overlay) {
        out.splash = false;
        if (out.overlay && *out.overlay)
            out.overlay = [inner = *out.overlay](ButtonStates s) {
                return s.testFlag(ButtonState::pressed) ? QColor(Qt::transparent) : inner(s);
            };
    }
    return out;
}
