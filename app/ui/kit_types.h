#pragma once
// The kit's QML module "Velnor.Ui" 1.0: every kit item and scope marked QML_ELEMENT in
// app/ui/ (with their uncreatable colour and attached types), the texts' singleton
// `AppLocalizations` and the kit's own texts, `UiLocalizations`. The build generates the
// registration (cmake/VelnorHelpers.cmake, velnor_qml_module); types register when QML
// first imports the module.

namespace UiKit {
// Keeps the module's registration in the program and loads the fonts the app ships
// (AppFonts::load). Call once before loading QML (the runner and the test harness do);
// later calls do nothing.
void registerTypes();
}
