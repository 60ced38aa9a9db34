/*
 * Builds the advanced page's model, registering the override glyphs whether the container is the
 * app's or passed in.
 */
#include "views/advanced/advanced_config_model.h"

#include "views/override/override_glyphs.h"

AdvancedConfigModel::AdvancedConfigModel(QObject *parent) : SettingsViewModel(parent)
{
    OverrideGlyphs::registerGlyphs();
}

AdvancedConfigModel::AdvancedConfigModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent)
{
    OverrideGlyphs::registerGlyphs();
}
