#include "ui/kit_types.h"

#include "ui/text/app_fonts.h"

#include <QtGlobal>

// Generated from the QML_ELEMENT marks of velnor_app (velnor_app_qmltyperegistrations.cpp).
void qml_register_types_Velnor_Ui();

namespace UiKit {

void registerTypes()
{
    AppFonts::load();
    // The library is static: only a reference keeps the generated registration, which then
    // runs when an engine first imports Velnor.Ui.
    void (*volatile keep)() = &qml_register_types_Velnor_Ui;
    Q_UNUSED(keep);
}

} // namespace UiKit
