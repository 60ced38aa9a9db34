#include "velnor/screens/home/home_types.h"

#include "velnor/screens/home/home_glyphs.h"

#include <QtGlobal>

void qml_register_types_Velnor_Home();

namespace HomeTypes {

void registerTypes()
{
    // The library is static: only a reference keeps the generated registration.
    void (*volatile keep)() = &qml_register_types_Velnor_Home;
    Q_UNUSED(keep);
    HomeGlyphs::registerGlyphs();
}

} // namespace HomeTypes
