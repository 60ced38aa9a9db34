#pragma once
// Registration of the QML module Velnor.Home (the world map and the home
// screens' pieces) for programs that show it.

namespace HomeTypes {
// Keeps the module's generated registration in a static build; call before
// the first engine imports Velnor.Home.
void registerTypes();
} // namespace HomeTypes
