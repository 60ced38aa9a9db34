#pragma once
// Rule providers kept ready for the core: compiled (and, for a remote one,
// downloaded) by the core into the file it loads, stored without overwriting
// an edit made during the download, and the current profile applied again
// when it refers to a provider that changed.

#include "enum/enums.h"
#include "models/resources.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

class ClashProvidersAction : public ActionNotifier {
public:
    // The provider with the behavior and format the core detected; never
    // fails (the provider comes back unchanged after a logged failure).
    QCoro::Task<ClashProvider> prepare(ClashProvider provider);
    // Downloads and compiles a remote provider, then stores it; `previous` is
    // its value before the edit. Fails with the download's or compile's error.
    QCoro::Task<ClashProvider> putProvider(ClashProvider provider, ClashProvider previous);
    // Applies the current (custom) profile again when it refers to a label.
    QCoro::Task<void> applyIfReferenced(ProviderKind kind, std::vector<std::string> labels, bool force);

    QCoro::Task<ClashProvider> _compile(ClashProvider provider, bool download);

private:
    QCoro::Task<std::optional<ClashProvider>> _stored(std::int64_t id);
    QCoro::Task<bool> _isReferenced(std::int64_t profileId, ProviderKind kind, std::vector<std::string> labels);
    static QCoro::Task<void> _clearCache(ClashProvider provider);
};

extern const ActionProvider<ClashProvidersAction> clashProvidersActionProvider;
