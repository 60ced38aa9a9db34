/*
 * Turns four inputs into three colour overrides on one button. A setter given a new value stores
 * it, rewrites the overrides through apply() and only then emits the shared signal, so a listener
 * finds the button already updated.
 */
#include "ui/scaffold/bar_button_look.h"

#include "ui/controls/kit_button.h"

KitButton *BarButtonLook::button() const { return qobject_cast<KitButton *>(_button.data()); }

#define LOOK_SETTER(name, field, Type) \
    void BarButtonLook::name(Type value) \
    {                                    \
        if (field == value)              \
            return;                      \
        field = value;                   \
        apply();                         \
        Q_EMIT changed();                \
    }
LOOK_SETTER(setSelected, _selected, bool)
LOOK_SETTER(setGlass, _glass, bool)
LOOK_SETTER(setPrimary, _primary, const QColor &)
LOOK_SETTER(setSelectedForeground, _selectedForeground, const QColor &)
#undef LOOK_SETTER

void BarButtonLook::setButton(KitButton *button)
{
    if (_button == button)
        return;
    _button = button;
    apply();
    Q_EMIT changed();
}

void BarButtonLook::apply()
{
    // The tracked pointer turns null once the button is destroyed, so a later setter call still
    // stores its value and ends here.
    KitButton *b = button();
    if (!b)
        return;
    // An invalid colour leaves the themes' own.
    b->setForegroundColor(_selected ? _selectedForeground : QColor());
    b->setIconColorOverride(_selected ? _selectedForeground : QColor());
    b->setBackgroundColor(_selected && !_glass ? _primary : QColor());
}
