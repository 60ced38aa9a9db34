#include "views/common/settings_view_model.h"

#include "l10n/messages_all.h"
#include "providers/global_state.h"

// The settings building blocks' QML types (Velnor.Forms) that the pages use.
void qml_register_types_Velnor_Forms();

SettingsViewModel::SettingsViewModel(QObject *parent) : SettingsViewModel(globalState().container(), parent) {}

SettingsViewModel::SettingsViewModel(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), _container(&container)
{
    // Keeps the building blocks' type registration in every program that shows a settings page.
    void (*volatile keepForms)() = &qml_register_types_Velnor_Forms;
    (void)keepForms;
    // Texts are read on demand: a new locale redraws every row at once.
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &SettingsViewModel::changed);
}
