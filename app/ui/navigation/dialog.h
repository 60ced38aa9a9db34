#pragma once
// The kit's floating dialogs. `showFloatingDialog` pushes content in an
// AlertRoute on the nearest navigator: over a dimmed scrim (the scheme's
// alert scrim) the dialog zooms in from 1.2 times its size while it fades
// in along the alert spring, and on the way out it only fades, at the scale
// it had when the exit began. A tap on the scrim closes a dismissible
// dialog without a result.
//
//   QML: FloatingDialog.show(item, dialogComponent, {title: "..."}).done.connect(r => ...)
//   C++: showFloatingDialog(item, [](AlertRoute *) { return content; }, true, onResult);
//
// AlertActions lays out a dialog's actions: two that fit side by side,
// otherwise stacked with the last action on top and the first at the bottom.

#include "ui/navigation/base_navigator.h"
#include "ui/navigation/navigator.h"
#include "models/input_parsing.h"

#include <QJSValue>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class LiquidGlassFade;
class SurfaceScope;

class AlertRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by FloatingDialog.show.")
    // The dialog's scale and opacity at this moment (for tests and readers).
    // Named apart from the item's own scale and opacity, which stay the
    // route's (1: the dialog's transform lies on its fade layer).
    Q_PROPERTY(double dialogScale READ dialogScale NOTIFY valueChanged)
    Q_PROPERTY(double dialogOpacity READ dialogOpacity NOTIFY valueChanged)
public:
    explicit AlertRoute(QQuickItem *parent = nullptr);
    // The content lies on the dialog surface level: block in a dark scheme,
    // card in a light one (before `setContent`). Form sheets keep the page's.
    void useDialogSurface();
    void setContent(QQuickItem *content);
    QQuickItem *content() const { return _content; }
    // The spring over the route's animation (flipped while it runs in reverse).
    double springValue() const;
    double dialogScale() const;
    double dialogOpacity() const;

protected:
    void updateTransition() override;
    QColor currentBarrierColor() const override;

private:
    // Hands the content the glass setting of the scope above the route.
    void applyGlass();

    LiquidGlassFade *_fade;
    SurfaceScope *_surface = nullptr;
    QQuickItem *_content = nullptr;
    std::optional<double> _heldScale;
};

using DialogBuilder = std::function<QQuickItem *(AlertRoute *route)>;
// Null without a navigator above `context` (`onResult` then runs at once without a result).
struct ColorScheme;
// Gives `route` the barrier `scrim` makes of the scheme where the route
// stands, again whenever that scheme changes (a dialog's scrim is darker
// in a dark scheme).
void followBarrierScrim(Route *route, std::uint32_t (*scrim)(const ColorScheme &));

PageResult *showFloatingDialog(QQuickItem *context, DialogBuilder build, bool dismissible = true,
                               std::function<void(const QVariant &)> onResult = {});

class FloatingDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE PageResult *show(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties = {},
                                 bool dismissible = true);
    // Pops the dialog that holds `item` with `result`.
    Q_INVOKABLE bool close(QQuickItem *item, const QVariant &result = {});
    static FloatingDialog *create(QQmlEngine *, QJSEngine *) { return new FloatingDialog; }
};

class AlertActions : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sideBySide READ sideBySide NOTIFY laidOut)
public:
    explicit AlertActions(QQuickItem *parent = nullptr);
    bool sideBySide() const { return _sideBySide; }

Q_SIGNALS:
    void laidOut();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    bool _sideBySide = false;
};

// One input formatter of a kit text field, as QML holds it: it turns the
// text an edit would make into the text the field keeps.
class InputFormatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TextLimits.")
public:
    explicit InputFormatter(TextInputFormatter format, QObject *parent = nullptr);
    Q_INVOKABLE QString format(const QString &oldText, const QString &newText) const
    {
        return _format ? _format(oldText, newText) : newText;
    }

private:
    TextInputFormatter _format;
};

// Text-field helpers for QML: the length limit counted in characters as
// the user sees them (TextInputLimits), never in UTF-16 units.
class TextLimits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The text to keep when an edit turns `oldText` into `newText` under
    // `maxLength` (negative: no limit).
    Q_INVOKABLE static QString limit(const QString &oldText, const QString &newText, int maxLength);
    // The input formatters that keep a field to `maxLength` characters
    // (TextInputLimits::limit), for a field's `inputFormatters`.
    Q_INVOKABLE static QList<QObject *> lengthLimit(int maxLength);
    // An input formatter that keeps a field's text on one line: it drops the
    // line breaks an edit brings (a paste).
    Q_INVOKABLE static QList<QObject *> singleLine();
    // A field's formatters with its length limit: `formatters` unchanged
    // without a limit (negative `maxLength`), else followed by the limit.
    static QList<TextInputFormatter> limited(QList<TextInputFormatter> formatters, int maxLength);
    // The text to keep when an edit turns `oldText` into `newText`: each of
    // `formatters` (InputFormatter objects or functions (oldText, newText)
    // -> text) in order, then the `maxLength` limit.
    Q_INVOKABLE static QString format(const QJSValue &formatters, int maxLength, const QString &oldText,
                                      const QString &newText);
    // The input method hints of a kit text field: a secret is hidden and
    // sensitive (no prediction, no learning); other fields ask for the
    // keyboard their `keyboardType` names: "number", "email", "text" (the
    // ordinary keyboard), "multiline", or URL-like text when it names none;
    // without `autocorrect` the keyboard is asked for no predictions.
    Q_INVOKABLE static void applyInputHints(QQuickItem *input, bool secret, const QString &keyboardType = {},
                                            bool autocorrect = true);
    static Qt::InputMethodHints inputHints(bool secret, const QString &keyboardType = {});
    static TextLimits *create(QQmlEngine *, QJSEngine *) { return new TextLimits; }

private:
    static QString apply(const QList<TextInputFormatter> &formatters, const QString &oldText, const QString &newText);
};
