/*
 * Two listeners on the provider container turn group icons and icon set covers into lists of URLs
 * and pass both kinds to one precache callback. The caller receives the two subscriptions as
 * type-erased handles.
 */
#include "widgets/icon/icons_in_use.h"

#include "models/resources.h"
#include "providers/app_state.h"
#include "providers/database_providers.h"

std::vector<std::shared_ptr<void>> followIconsInUse(state::ProviderContainer &container,
                                                    std::function<void(QStringList urls)> precache)
{
    std::vector<std::shared_ptr<void>> kept;
    // The listener holds its own copy of precache, so it does not depend on this function's
    // parameter after the return.
    auto groups = container.listen(
        groupsProvider,
        [precache](const std::vector<Group> *, const std::vector<Group> &next) {
            QStringList urls;
            for (const Group &group : next)
                if (!group.icon.empty())
                    urls << QString::fromStdString(group.icon);
            if (!urls.isEmpty())
                precache(urls);
        },
        true);
    kept.push_back(state::keptSubscription(std::move(groups)));
    auto sets = container.listen(iconSetsProvider, [precache](const auto *, const auto &value) {
        // A null here means that no sets are loaded yet; that change is passed over.
        const auto *loaded = value.valueOrNull();
        if (!loaded)
            return;
        QStringList urls;
        for (const IconSet &set : *loaded)
            if (const std::string cover = IconSetExt::cover(set); !cover.empty())
                urls << QString::fromStdString(cover);
        if (!urls.isEmpty())
            precache(urls);
    }, true);
    kept.push_back(state::keptSubscription(std::move(sets)));
    return kept;
}
