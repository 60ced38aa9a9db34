/*
 * Installs a private platform input context as QInputMethod's test context, so that show() and
 * hide() can change what it reports and signal the change without a real panel.
 */
#include "simulated_keyboard.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QtGui/private/qinputmethod_p.h>
#include <qpa/qplatforminputcontext.h>

struct SimulatedKeyboard::Context : QPlatformInputContext {
    QRectF rect;
    bool visible = false;
    bool isValid() const override { return true; }
    QRectF keyboardRect() const override { return rect; }
    bool isInputPanelVisible() const override { return visible; }
};

SimulatedKeyboard::SimulatedKeyboard() : _context(std::make_unique<Context>())
{
    QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = _context.get();
}

// QInputMethod holds a bare pointer to the context, so it is cleared before _context is destroyed.
SimulatedKeyboard::~SimulatedKeyboard()
{
    QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = nullptr;
}

void SimulatedKeyboard::show(const QRectF &rect)
{
    // State is set before the signals go out, because their handlers read it back.
    _context->rect = rect;
    _context->visible = true;
    _context->emitInputPanelVisibleChanged();
    _context->emitKeyboardRectChanged();
}

void SimulatedKeyboard::hide()
{
    _context->visible = false;
    _context->emitInputPanelVisibleChanged();
}
