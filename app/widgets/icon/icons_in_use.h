#pragma once
// Which proxy icons are warmed up, and when: the groups' icons at once and
// whenever the group list changes, the icon sets' covers whenever the sets
// have been loaded (at once when they already are). Empty URLs (a set without icons) are left out, and a
// change that leaves nothing to warm up asks for nothing. The app state
// manager follows them for the app's life with precacheTargetIcons.
//
//   _subscriptions = followIconsInUse(container, [](QStringList urls) {
//       startUnawaited(precacheTargetIcons(std::move(urls)));
//   });

#include "providers/state/container.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

std::vector<std::shared_ptr<void>> followIconsInUse(state::ProviderContainer &container,
                                                    std::function<void(QStringList urls)> precache);
