#pragma once
// What the view-model tests share: the stand-in backend with one account,
// the account objects over it in a container on a hand-stepped clock, and a
// host that records the toasts, questions, opened addresses and copied
// texts, and answers questions from a queue.

#include "account_fixture.h"
#include "stand_in_backend.h"

#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/screens/common/velnor_screen_env.h"
#include "velnor/screens/payment/payment_wait_model.h"

#include <QFile>

#include <deque>
#include <memory>

namespace testing_support {

class RecordingHost : public VelnorScreenHost {
public:
    void showError(const QString &text) override { errors.push_back(text); }
    void showSuccess(const QString &text) override { successes.push_back(text); }
    void withdrawError(const QString &text) override { withdrawn.push_back(text); }
    // Answers are taken from the front, one for each question. With {false, true} the first call
    // gets false, the second true and a third nullopt, the same as a dismissed question.
    QCoro::Task<std::optional<bool>> ask(VelnorQuestion question) override
    {
        questions.push_back(question);
        std::optional<bool> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<void> openUrl(QString address) override
    {
        opened.push_back(address);
        co_return;
    }
    // Shares `opened` with openUrl, so the list keeps the order of both kinds of call.
    QCoro::Task<std::optional<bool>> openAddress(QString address) override
    {
        opened.push_back(address);
        co_return browserOutcome;
    }
    QCoro::Task<void> copyText(QString text) override
    {
        copied.push_back(text);
        co_return;
    }
    // Returns pickedMethod whatever was offered. It is unset by default, which reads as a
    // dismissed choice.
    QCoro::Task<std::optional<PaymentMethod>> pickPaymentMethod(std::vector<PaymentMethod> methods) override
    {
        offeredMethods = methods;
        co_return pickedMethod;
    }
    QCoro::Task<bool> showPaymentWait(VelnorPaymentWaitModel &model) override
    {
        // Set before the coroutine suspends, so that a test can find the model while the wait is
        // open, and cleared once the result is in.
        wait = &model;
        // Keeps its value after `wait` is null again, so a test can tell that no wait was ever
        // shown.
        ++waitsShown;
        const bool paid = co_await model.result();
        wait = nullptr;
        co_return paid;
    }
    QCoro::Task<void> openOrdersPage() override
    {
        ++ordersPagesOpened;
        co_return;
    }

    std::vector<QString> errors;
    std::vector<QString> successes;
    std::vector<QString> withdrawn;
    std::vector<VelnorQuestion> questions;
    std::deque<std::optional<bool>> answers;
    std::vector<QString> opened;
    // What openAddress reports: false as when no browser could be started.
    std::optional<bool> browserOutcome = true;
    std::vector<QString> copied;
    std::vector<PaymentMethod> offeredMethods;
    std::optional<PaymentMethod> pickedMethod;
    // Borrowed, and null whenever no payment wait is open.
    VelnorPaymentWaitModel *wait = nullptr;
    int waitsShown = 0;
    int ordersPagesOpened = 0;
};

class ScreensTest : public AccountTest {
protected:
    static constexpr const char *email = "bo@example.com";
    // The spaces at both ends belong to the password; the account and signIn() use this same
    // constant.
    static constexpr const char *password = " pass word ";

    void SetUp() override
    {
        AccountTest::SetUp();
        // The account holds no plan and there is a single payment method, so a payment needs no
        // choice by default. Tests replace single entries with set().
        _backend = std::make_unique<StandInBackend>(Json{
            {"accounts", Json::array({Json{{"email", email},
                                           {"password", password},
                                           {"auth_data", "auth-bo"},
                                           {"user", Json{{"created_at", 1741305600}}},
                                           {"subscribe", Json{{"plan_id", nullptr}, {"token", "tok-bo"}}}}})},
            {"plans", Json::array({Json{{"id", 1}, {"name", "Pro"}, {"transfer_enable", 100}, {"month_price", 1000}}})},
            {"paymentMethods", Json::array({Json{{"id", 5}, {"name", "Card"}, {"payment", "card"}}})},
            {"orders", Json::object()},
        });
    }
    void TearDown() override
    {
        // The container holds plain pointers to the API and the configuration, and the API is
        // built on the configuration, so they go in the reverse of the order they were made.
        _container.reset();
        _api.reset();
        _config.reset();
        _backend.reset();
        AccountTest::TearDown();
    }

    // The account objects; the remote configuration names the stand-in as
    // the only address unless told otherwise.
    void start(std::optional<std::vector<std::string>> candidates = std::nullopt)
    {
        // A fresh start: no state of an earlier start in the preferences.
        _container.reset();
        _api.reset();
        _config.reset();
        // The preferences are cleared only after the old objects are gone, so none of them is left
        // holding the earlier state.
        resetPreferencesForTesting();
        QFile::remove(preferencesPath());
        useFreshPreferences();
        // In a JSON pointer ~1 stands for a slash, so this sets the document named /config.json,
        // the one the settings below point to.
        _backend->set("/documents/~1config.json",
                      Json{{"json", Json{{"api", candidates.value_or(std::vector<std::string>{
                                                     _backend->http().toStdString()})}}}});
        _config = std::make_unique<VelnorConfig>(testSettings({_backend->http(QStringLiteral("/config.json"))}), _clock);
        _api = std::make_unique<VelnorApi>(*_config, _clock);
        restartContainer();
        runTask(_config->init());
        // A test that passes its own candidates gets no active address from here.
        if (!candidates)
            runTask(_config->setActiveApi(_backend->http()));
    }
    // A new container over the same account objects, as a new start of the
    // app over the stored sign-in.
    void restartContainer()
    {
        // Provider state is lost with the old container, while the configuration and the API live
        // on, and with them the stored sign-in. The new container is built before the old one is
        // destroyed.
        _container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{velnorConfigProvider.overrideWithValue(_config.get()),
                                         velnorApiProvider.overrideWithValue(_api.get())},
            _clock);
    }
    void signIn()
    {
        runTask(_container->notifier(velnorAuthProvider)->login(QString::fromUtf8(email), QString::fromUtf8(password)));
    }
    VelnorScreenEnv env()
    {
        VelnorScreenEnv made;
        made.container = _container.get();
        made.host = &_host;
        made.clock = &_clock;
        // The fixed time equals the creation time of the account and the orders. It is midnight
        // UTC, so the zone below shows it as 08:00 on any machine.
        made.nowSeconds = [] { return std::int64_t(1741305600); };
        made.timeZone = QTimeZone(8 * 3600);
        return made;
    }
    // Counts all recorded requests for the path, so a test interested in one step compares with an
    // earlier count.
    size_t requestsTo(const char *path) const { return _backend->requestsTo(path).size(); }
    // An order of the account, as the backend keeps it.
    void addOrder(const std::string &tradeNo, int status, std::int64_t amount = 1000)
    {
        // The trade number is the key, so adding the same one again replaces the order. The id is
        // 9 for all of them; only the trade number tells two orders apart.
        _backend->set("/orders/" + StandInBackend::pointerKey(tradeNo),
                      Json{{"id", 9},
                           {"trade_no", tradeNo},
                           {"plan_id", 1},
                           {"period", "month_price"},
                           {"status", status},
                           {"total_amount", amount},
                           {"created_at", 1741305600},
                           {"owner", email}});
    }

    std::unique_ptr<StandInBackend> _backend;
    std::unique_ptr<VelnorConfig> _config;
    std::unique_ptr<VelnorApi> _api;
    std::unique_ptr<state::ProviderContainer> _container;
    RecordingHost _host;
};

} // namespace testing_support
