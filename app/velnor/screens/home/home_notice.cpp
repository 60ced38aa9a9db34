/*
 * Shows the first notice of the list while a user is signed in. followAuth starts or ends the
 * subscription, whose values go through _show, and _show reduces them to a flag and two texts and
 * reports only real differences. open reads those stored texts.
 */
#include "velnor/screens/home/home_notice.h"

#include "common/scheduling/scheduled_task.h"
#include "providers/shell_services.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/screens/common/velnor_format.h"

HomeNotice::HomeNotice(state::ProviderContainer &container, std::function<void()> changed)
    : _container(container), _changed(std::move(changed))
{
}

void HomeNotice::followAuth(const state::AsyncValue<std::optional<UserInfo>> &auth)
{
    const auto *user = auth.valueOrNull();
    const bool signedIn = user && user->has_value();
    // The subscription doubles as the record of being signed in, so repeated auth values with the
    // same answer neither reload nor clear anything.
    if (signedIn == bool(_subscription))
        return;
    if (!signedIn) {
        // Let go: the list is disposed and the next user's is loaded anew.
        _subscription.reset();
        // No further value arrives after the reset, so an empty one is passed by hand to clear the
        // old user's notice.
        _show(state::AsyncValue<std::vector<NoticeItem>>());
        return;
    }
    using Notices = state::AsyncValue<std::vector<NoticeItem>>;
    _subscription = state::keptSubscription(_container.listen(
        velnorNoticesProvider, [this](const Notices *, const Notices &notices) { _show(notices); }, true));
}

void HomeNotice::_show(const state::AsyncValue<std::vector<NoticeItem>> &notices)
{
    const auto *list = notices.valueOrNull();
    const bool has = list && !list->empty();
    const QString title = has ? QString::fromStdString(list->front().title) : QString();
    const QString content = has ? QString::fromStdString(list->front().content) : QString();
    if (has == _has && title == _title && content == _content)
        return;
    _has = has;
    _title = title;
    _content = content;
    if (_changed)
        _changed();
}

void HomeNotice::open() const
{
    DialogsService *dialogs = shellServices().dialogs;
    if (!_has || !dialogs)
        return;
    runAndReport("velnorNotice", makeScheduledTask([dialogs, title = _title.toStdString(),
                                                    text = velnor::plainText(_content).toStdString()] {
                     // The inner lambda captures nothing and takes the strings as parameters, so
                     // they live in the coroutine's own frame; captures would die with the closure
                     // while the dialog is still open.
                     return [](DialogsService *dialogs, std::string text, std::string title) -> QCoro::Task<void> {
                         co_await dialogs->showMessage(std::move(text), std::move(title), false);
                     }(dialogs, text, title);
                 }));
}
