#pragma once
// Registration of the QML module Velnor.Manager (the status manager, its
// notice column and the dialogs of Dialogs) for programs that show it.

namespace ManagerTypes {
// Keeps the module's generated registration in a static build; call before
// the first engine imports Velnor.Manager.
void registerTypes();
} // namespace ManagerTypes
