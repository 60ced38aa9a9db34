#pragma once
// Registration of the QML module Velnor.Home (the world map and the home
// screens' pieces) for programs that show it.

namespace HomeTypes {
// Keeps the module's generated registration in a static build; call before
// the first engine imports Velnor.Home. Registers the module's glyphs too.
void registerTypes();
} // namespace HomeTypes
