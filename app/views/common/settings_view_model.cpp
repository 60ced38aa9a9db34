#include "views/common/settings_view_model.h"

#include "providers/global_state.h"

SettingsViewModel::SettingsViewModel(QObject *parent) : SettingsViewModel(globalState().container(), parent) {}

SettingsViewModel::SettingsViewModel(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), _container(&container)
{
}
