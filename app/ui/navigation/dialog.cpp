/*
 * Shows dialogs as routes over a scrim, lays out their action buttons, and filters what text
 * fields accept. A dialog starts in showFloatingDialog, which makes the result handle, prepares an
 * AlertRoute, wires the two together and only then pushes the route. From there updateTransition
 * drives what is seen: it takes the route's animation value through the spring and sets opacity,
 * scale, size and position on the fade layer that holds the content. AlertActions places its
 * children in the polish step, after their sizes are known. The text helpers put a field's
 * formatters and its length limit into one chain, which apply runs in order.
 */
#include "ui/navigation/dialog.h"

#include "models/input_parsing.h"
#include "l10n/app_localizations.h"
#include "ui/glass/liquid_glass_fade.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/route_motion.h"
#include "color/color_scheme.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/theme_scope.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>

#include <stdexcept>

namespace {
using Status = AnimationController::Status;
} // namespace

// ---- AlertRoute -----------------------------------------------------------

AlertRoute::AlertRoute(QQuickItem *parent) : Route(parent)
{
    setOpaque(false);
    setTransitionDuration(AlertMotion::durationMs);
    _fade = new LiquidGlassFade(this);
    _fade->setValue(0);
    updateTransition();
    // Glass as the scope above the route has it: the route is made before
    // it is pushed, so the scope is known only once it stands in its
    // navigator, and the setting may change while the dialog shows.
    followScope<LiquidGlassScope>(this, &LiquidGlassScope::changed, [this] { applyGlass(); });
}

void AlertRoute::applyGlass()
{
    // An undeclared property reads as invalid. Without this test, setProperty would add a dynamic
    // "glass" property to content that has no such setting.
    if (_content && _content->property("glass").isValid())
        _content->setProperty("glass", LiquidGlassScope::of(this));
}

// Puts a surface scope between the fade layer and the content. It has to come before setContent,
// which picks the content's parent item once and does not move it later. A second call does
// nothing.
void AlertRoute::useDialogSurface()
{
    if (_surface)
        return;
    _surface = new SurfaceScope(_fade);
    const auto level = [this] {
        _surface->setLevel(ThemeScope::schemeOf(this).isDark() ? SurfaceLevel::block : SurfaceLevel::card);
    };
    level();
    followScope<ThemeScope>(this, &ThemeScope::schemeChanged, level);
}

// Hangs the content under the surface scope if there is one, else straight under the fade layer.
// Null is stored and leaves the route without content.
void AlertRoute::setContent(QQuickItem *content)
{
    _content = content;
    if (!content)
        return;
    // Content without an owner is given to the route and so is destroyed with it. Content that
    // already has a QObject parent keeps that owner.
    if (!content->parent())
        content->setParent(this);
    content->setParentItem(_surface ? static_cast<QQuickItem *>(_surface) : _fade);
    applyGlass();
    // The content's size often settles after this call, so a change of real or implicit size
    // centres it again. updateTransition may itself set the width and so re-enter through these
    // signals; that ends because the width is then above zero.
    connect(content, &QQuickItem::widthChanged, this, [this] { updateTransition(); });
    connect(content, &QQuickItem::heightChanged, this, [this] { updateTransition(); });
    connect(content, &QQuickItem::implicitWidthChanged, this, [this] { updateTransition(); });
    connect(content, &QQuickItem::implicitHeightChanged, this, [this] { updateTransition(); });
    updateTransition();
}

double AlertRoute::springValue() const
{
    // The clamp keeps the curve's input within 0 to 1. The way out has a curve of its own, so the
    // same animation value can give a different result in each direction.
    const double v = std::clamp(value(), 0.0, 1.0);
    return animation()->status() == Status::reverse ? AlertMotion::springReverse(v) : AlertMotion::spring(v);
}

// The scale held for the exit wins over the spring; without one, the scale follows the spring's
// current value.
double AlertRoute::dialogScale() const { return _heldScale.value_or(AlertMotion::scaleAt(springValue())); }

// A hidden fade layer counts as opacity 0, whatever its opacity property still says.
double AlertRoute::dialogOpacity() const { return _fade ? _fade->opacity() * (_fade->isVisible() ? 1 : 0) : 0; }

// Brings the fade layer, surface and content in line with the current animation value and the
// route's size. It can be called at any time and as often as needed, since it works everything out
// from the present state.
void AlertRoute::updateTransition()
{
    if (!_fade)
        return;
    // The exit only fades, at the scale the dialog had when it began.
    if (animation()->status() == Status::reverse) {
        // Read before setScale below runs, so this is still the scale of the last frame shown. It
        // is taken once per exit; later frames find it set and keep it.
        if (!_heldScale)
            _heldScale = _fade->scale();
    } else {
        // Any other status drops the held scale, so an exit that turns forward again follows the
        // spring.
        _heldScale.reset();
    }
    _fade->setSize(size());
    if (_surface)
        _surface->setSize(size());
    // An offstage route is laid out in full but shown at value 0, so its sizes can be known
    // without the dialog appearing.
    _fade->setValue(offstage() ? 0.0 : springValue());
    _fade->setScale(dialogScale());
    if (_content) {
        // A dialog keeps within the route's height (CommonDialog's `room`).
        if (_content->property("room").isValid())
            _content->setProperty("room", height());
        // Only content without a width gets one, from its implicit width cut to the route's: an
        // implicit 500 in a route 360 wide becomes 360. The height below works the same way.
        if (_content->width() <= 0 && _content->implicitWidth() > 0)
            _content->setWidth(std::min(_content->implicitWidth(), width()));
        if (_content->height() <= 0 && _content->implicitHeight() > 0)
            _content->setHeight(std::min(_content->implicitHeight(), height()));
        // Centred on whole units, as a half position would blur text and thin lines. Content 301
        // wide in a route of 800 gives 249.5, which is rounded to 250.
        _content->setPosition(QPointF(std::round((width() - _content->width()) / 2),
                                      std::round((height() - _content->height()) / 2)));
    }
    update();
}

QColor AlertRoute::currentBarrierColor() const
{
    // An invalid colour stands for no barrier, both when none was set and while the route is
    // offstage.
    if (!barrierColor().isValid() || offstage())
        return {};
    QColor color = barrierColor();
    // The scrim fades along with the dialog: a barrier alpha of 0.5 at a spring value of 0.5 gives
    // 0.25. The clamp keeps the alpha in range whatever the spring returns.
    color.setAlphaF(float(color.alphaF() * std::clamp(springValue(), 0.0, 1.0)));
    return color;
}

// ---- showFloatingDialog ---------------------------------------------------

void followBarrierScrim(Route *route, std::uint32_t (*scrim)(const ColorScheme &))
{
    // fromRgba keeps the alpha byte of the scrim value; a QColor built from the bare integer would
    // be fully opaque.
    followScope<ThemeScope>(route, &ThemeScope::schemeChanged, [route, scrim] {
        route->setBarrierColor(QColor::fromRgba(scrim(ThemeScope::schemeOf(route))));
    });
}

PageResult *showFloatingDialog(QQuickItem *context, DialogBuilder build, bool dismissible,
                               std::function<void(const QVariant &)> onResult)
{
    auto *handle = new PageResult(context);
    if (onResult)
        QObject::connect(handle, &PageResult::done, handle, std::move(onResult));
    // Connected after onResult, and deleteLater waits for the event loop, so the callback still
    // finds a live handle. Callers must not keep the handle beyond its done signal.
    QObject::connect(handle, &PageResult::done, handle, &QObject::deleteLater);
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    // A null context ends here too. The caller gets null because the finished handle is already on
    // its way out.
    if (!navigator) {
        handle->finish({});
        return nullptr;
    }
    auto *route = new AlertRoute;
    route->setDestination(navigator);
    route->useDialogSurface();
    followBarrierScrim(route, &ColorSchemeExtension::alertScrim);
    route->setBarrierDismissible(dismissible);
    route->setBarrierLabel(dismissible ? modalBarrierDismissLabel() : QString());
    handle->setRoute(route);
    // Both ways a route can end lead to the handle, and a dropped route gives an empty result.
    // They are connected before the push so that no ending is missed. With the handle as receiver,
    // the connections go if it is destroyed first.
    QObject::connect(route, &Route::completed, handle, [handle](const QVariant &result) { handle->finish(result); });
    QObject::connect(route, &Route::dropped, handle, [handle] { handle->finish({}); });
    // The builder runs before the push, so the route it receives does not stand in the navigator
    // yet. It may return null; the route is then pushed without content.
    if (build)
        route->setContent(build(route));
    navigator->push(route);
    return handle;
}

PageResult *FloatingDialog::show(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties,
                                 bool dismissible)
{
    // The lambda keeps the context weakly, so a context that has gone reads as null instead of
    // dangling.
    QPointer<QQmlContext> creation(context ? qmlContext(context) : nullptr);
    PageResult *handle = showFloatingDialog(context, [component, creation, properties](AlertRoute *) -> QQuickItem * {
        if (!component)
            return nullptr;
        // Made where the component was declared (a bound component must be), else at the context.
        QQmlContext *where = component->creationContext() ? component->creationContext() : creation.data();
        QObject *object = component->createWithInitialProperties(properties, where);
        auto *content = qobject_cast<QQuickItem *>(object);
        // Covers a failed creation, where object is null and the delete does nothing, and a
        // component whose root is not an item, which would otherwise leak.
        if (!content) {
            delete object;
            return nullptr;
        }
        // Keeps the garbage collector away from the content; setContent then gives it to the route
        // if it has no parent.
        QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
        return content;
    }, dismissible);
    // The handle deletes itself after done. Were it left to the QML engine, it could be collected
    // while the dialog is still open.
    if (handle)
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    return handle;
}

bool FloatingDialog::close(QQuickItem *item, const QVariant &result)
{
    Route *route = Route::of(item);
    Navigator *navigator = route ? route->navigator() : nullptr;
    // pop acts on the navigator, not on a given route, so the dialog must be the current one. With
    // another route above it, this returns false and closes nothing.
    return navigator && route->isCurrent() && navigator->pop(result);
}

// ---- AlertActions ---------------------------------------------------------

AlertActions::AlertActions(QQuickItem *parent) : QQuickItem(parent) {}

void AlertActions::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // A child's implicit size can change after it is added, for instance with a new label, so both
    // signals ask for a new layout. polish() merges several requests into one pass before the next
    // frame.
    if (change == ItemChildAddedChange && data.item) {
        for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged})
            connect(data.item, signal, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        polish();
    }
}

void AlertActions::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The height is left out because it is a result of the layout, not an input to it.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

// Measures the children, lets AlertLayout choose between a row and a stack, then sizes and places
// them. The order matters: the choice needs the natural widths, and the positions need the final
// sizes.
void AlertActions::updatePolish()
{
    const QList<QQuickItem *> children = childItems();
    std::vector<double> widths;
    for (QQuickItem *child : children)
        widths.push_back(child->implicitWidth());
    // Without a width set from outside, the available width counts as unlimited and the children's
    // own widths decide.
    const double width = AlertLayout::widthFor(widthValid() && this->width() > 0 ? this->width()
                                                                                 : std::numeric_limits<double>::infinity(),
                                               widths);
    _sideBySide = AlertLayout::sideBySide(width, widths);
    const double childWidth = AlertLayout::childWidth(width, _sideBySide);
    std::vector<QSizeF> sizes;
    for (QQuickItem *child : children) {
        // Width goes first, because the implicit height of wrapping text depends on it.
        child->setWidth(childWidth);
        child->setHeight(child->implicitHeight());
        sizes.push_back(child->size());
    }
    const AlertLayout::Placement placement = AlertLayout::place(
        width, sizes, _sideBySide, QGuiApplication::layoutDirection() == Qt::RightToLeft);
    for (qsizetype i = 0; i < children.size(); ++i)
        children[i]->setPosition(placement.positions[size_t(i)]);
    double widest = 0;
    for (double w : widths)
        widest = std::max(widest, w);
    // The implicit width is that of the widest action, not the sum: actions of 80 and 120 report
    // 120.
    setImplicitWidth(widest);
    setImplicitHeight(placement.size.height());
    Q_EMIT laidOut();
}

// ---- TextLimits -----------------------------------------------------------

QString TextLimits::limit(const QString &oldText, const QString &newText, int maxLength)
{
    return apply(limited({}, maxLength), oldText, newText);
}

QList<QObject *> TextLimits::lengthLimit(int maxLength)
{
    QList<QObject *> formatters;
    for (TextInputFormatter &format : TextInputLimits::limit(maxLength))
        formatters << new InputFormatter(std::move(format));
    return formatters;
}

InputFormatter::InputFormatter(TextInputFormatter format, QObject *parent) : QObject(parent), _format(std::move(format))
{
    // Held by the fields that use it: it goes with the last of them.
    if (!parent)
        QQmlEngine::setObjectOwnership(this, QQmlEngine::JavaScriptOwnership);
}

QList<QObject *> TextLimits::singleLine()
{
    return {new InputFormatter([](const QString &, const QString &newText) {
        QString text = newText;
        // The breaks are removed without a space in their place, so "a\r\nb" becomes "ab".
        text.removeIf([](QChar c) {
            return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        });
        return text;
    })};
}

QList<TextInputFormatter> TextLimits::limited(QList<TextInputFormatter> formatters, int maxLength)
{
    if (maxLength < 0)
        return formatters;
    // The limit goes last, so it counts the text the other formatters leave, not what they would
    // still remove.
    formatters << TextInputLimits::limit(maxLength);
    return formatters;
}

QString TextLimits::format(const QJSValue &formatters, int maxLength, const QString &oldText, const QString &newText)
{
    QList<TextInputFormatter> given;
    // Anything but an array counts as no formatters, and the length limit alone applies.
    const int count = formatters.isArray() ? formatters.property(QStringLiteral("length")).toInt() : 0;
    for (int i = 0; i < count; ++i) {
        const QJSValue item = formatters.property(quint32(i));
        if (auto *formatter = qobject_cast<InputFormatter *>(item.toQObject())) {
            // Held weakly, since the QML engine owns formatters made without a parent. One that
            // has gone lets the text through unchanged.
            given << [formatter = QPointer<InputFormatter>(formatter)](const QString &o, const QString &n) {
                return formatter ? formatter->format(o, n) : n;
            };
        } else if (item.isCallable()) {
            given << [item](const QString &o, const QString &n) {
                const QJSValue kept = item.call({QJSValue(o), QJSValue(n)});
                // A function that throws or returns something other than a string leaves the edit
                // as it was.
                return kept.isString() ? kept.toString() : n;
            };
        }
    }
    return apply(limited(std::move(given), maxLength), oldText, newText);
}

// Each formatter gets the same old text but the new text as the one before it left it. With
// singleLine first, "a\nbcd" reaches the length limit as "abcd".
QString TextLimits::apply(const QList<TextInputFormatter> &formatters, const QString &oldText, const QString &newText)
{
    QString text = newText;
    for (const TextInputFormatter &formatter : formatters)
        text = formatter(oldText, text);
    return text;
}

Qt::InputMethodHints TextLimits::inputHints(bool secret, const QString &keyboardType)
{
    // Tested first, so a secret field ignores its keyboard type. The names below must match
    // exactly, case included; everything else gets the URL keyboard.
    if (secret)
        return Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (keyboardType == QLatin1String("number"))
        return Qt::ImhDigitsOnly;
    if (keyboardType == QLatin1String("email"))
        return Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
    if (keyboardType == QLatin1String("text"))
        return Qt::ImhNone;
    if (keyboardType == QLatin1String("multiline"))
        return Qt::ImhMultiLine;
    return Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase;
}

void TextLimits::applyInputHints(QQuickItem *input, bool secret, const QString &keyboardType, bool autocorrect)
{
    Qt::InputMethodHints hints = inputHints(secret, keyboardType);
    // This can only add the hint: a secret field stays without predictions even when autocorrect
    // is on.
    if (!autocorrect)
        hints |= Qt::ImhNoPredictiveText;
    if (input)
        input->setProperty("inputMethodHints", int(hints));
}
