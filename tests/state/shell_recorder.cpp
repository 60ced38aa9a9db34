#include "shell_recorder.h"

namespace state_testing {

// One recording object per service (two services have a close of their own).
class ShellRecorder::Services {
public:
    explicit Services(ShellRecorder &owner)
        : dialogs(owner), window(owner), tray(owner), queue(owner), bootGuard(owner), navigation(owner)
    {
    }

    struct Base {
        explicit Base(ShellRecorder &owner) : owner(owner) {}
        // The name is taken by value because the coroutine may be suspended while behaviour still
        // refers to it. It is noted before behaviour runs, so a step that throws or hangs still
        // appears in calls.
        QCoro::Task<void> record(std::string call)
        {
            owner.calls.push_back(call);
            if (owner.behaviour)
                co_await owner.behaviour(call);
        }
        ShellRecorder &owner;
    };
    struct Dialogs final : Base, DialogsService {
        using Base::Base;
        void showNotifier(const std::string &text, MessageLevel level, std::optional<MessageActionState>) override
        {
            owner.notices.push_back({text, level});
        }
        QCoro::Task<std::optional<bool>> showMessage(std::string message, std::optional<std::string> title,
                                                     bool) override
        {
            // Answers yes at once, without a turn through behaviour.
            owner.messages.push_back({std::move(message), std::move(title)});
            co_return true;
        }
        QCoro::Task<std::optional<std::string>> showAgeSecretKeyInput() override
        {
            co_await record("dialogs.ageSecretKey");
            // Read after the wait, so behaviour can still set the answer during the call.
            co_return owner.ageSecretKeyAnswer;
        }
    } dialogs;
    struct Window final : Base, WindowService {
        using Base::Base;
        QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override
        {
            co_await record("window.capture");
            // The props passed in are ignored; the result is empty unless the test sets a
            // geometry.
            co_return owner.geometry;
        }
        QCoro::Task<void> show() override { co_await record("window.show"); }
        QCoro::Task<void> hide() override { co_await record("window.hide"); }
        QCoro::Task<void> close() override { co_await record("window.close"); }
    } window;
    struct Tray final : Base, TrayService {
        using Base::Base;
        QCoro::Task<void> update(state::ProviderContainer &, Traffic, TrayState) override
        {
            co_await record("tray.update");
        }
        QCoro::Task<void> shutdown() override { co_await record("tray.shutdown"); }
    } tray;
    struct Queue final : Base, SystemProxyService {
        using Base::Base;
        QCoro::Task<void> apply(ProxyState) override { co_await record("proxy.apply"); }
        QCoro::Task<void> close() override { co_await record("proxy.close"); }
    } queue;
    struct Guard final : Base, BootGuardService {
        using Base::Base;
        QCoro::Task<void> exitStep() override { co_await record("bootGuard.exit"); }
    } bootGuard;
    struct Navigation final : Base, NavigationService {
        using Base::Base;
        std::vector<NavigationItem> getItems() override { return owner.navigationItems; }
    } navigation;
};

ShellRecorder::ShellRecorder(Installed installed) : _services(new Services(*this)), _previous(shellServices())
{
    ShellServices &services = shellServices();
    // Starts from an empty set, so that nothing installed earlier shows through for a service that
    // was not chosen.
    services = ShellServices();
    if (installed.dialogs)
        services.dialogs = &_services->dialogs;
    if (installed.window)
        services.window = &_services->window;
    if (installed.tray)
        services.tray = &_services->tray;
    if (installed.systemProxyQueue)
        services.systemProxyQueue = &_services->queue;
    if (installed.bootGuard)
        services.bootGuard = &_services->bootGuard;
    if (installed.navigation)
        services.navigation = &_services->navigation;
    services.setClipboardText = [this](const std::string &text) { clipboard.push_back(text); };
    services.platformBrightness = [this] { return brightness; };
    // Only notes the call and returns, so the code after it keeps running, unlike with a real
    // process end. The entry in calls gives its place among the other steps.
    services.endProcess = [this](int code) {
        calls.push_back("process.end");
        endedWith.push_back(code);
    };
}

ShellRecorder::~ShellRecorder()
{
    shellServices() = _previous;
    delete _services;
}

} // namespace state_testing
