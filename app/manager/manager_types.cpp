#include "manager/manager_types.h"

#include <QtGlobal>

void qml_register_types_Velnor_Manager();

namespace ManagerTypes {

void registerTypes()
{
    // The library is static: only a reference keeps the generated registration.
    void (*volatile keep)() = &qml_register_types_Velnor_Manager;
    Q_UNUSED(keep);
}

} // namespace ManagerTypes
