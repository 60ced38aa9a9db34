#include "views/common/settings_view_model.h"

#include "l10n/messages_all.h"
#include "providers/global_state.h"

SettingsViewModel::SettingsViewModel(QObject *parent) : SettingsViewModel(globalState().container(), parent) {}

SettingsViewModel::SettingsViewModel(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), _container(&container)
{
    // Texts are read on demand: a new locale redraws every row at once.
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &SettingsViewModel::changed);
}
