#pragma once
// The database thread: one background thread owns the SQLite connection and
// runs the jobs posted to it one after another, in the order posted. A job is
// a function of the connection; its result or error comes back as a QFuture.
// After each job, the tables that committed writes touched are reported to the
// change listener on the listener's own thread.

#include "database/sqlite.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

class DatabaseConnection {
public:
    using Slot = std::unique_ptr<SqliteConnection>;
    // The tables of one set of committed changes and its serial number
    // (SqliteConnection::changeSerial after it was taken).
    using ChangeListener = std::function<void(const std::set<std::string> &tables, std::uint64_t serial)>;

    DatabaseConnection();
    // Runs the jobs already posted, closes the connection and ends the thread.
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    // Reports changed tables on the thread of `context`.
    void setChangeListener(QObject *context, ChangeListener listener);

    // Posts a job with raw access to the connection slot (opening and closing).
    void post(std::function<void(Slot &)> job);
    // Posts a job ahead of every job still waiting.
    void postFront(std::function<void(Slot &)> job);

    // Runs fn(connection) on the database thread. When the slot holds no open
    // connection, the job fails with the stored failure (or "database is closed").
    template <typename F>
    auto run(F fn) -> QFuture<std::invoke_result_t<F &, SqliteConnection &>>
    {
        using R = std::invoke_result_t<F &, SqliteConnection &>;
        auto promise = std::make_shared<QPromise<R>>();
        auto future = promise->future();
        promise->start();
        post([this, promise, fn = std::move(fn)](Slot &slot) mutable {
            try {
                if (!slot)
                    throwUnavailable();
                if constexpr (std::is_void_v<R>) {
                    fn(*slot);
                } else {
                    promise->addResult(fn(*slot));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // The error that every job meets once opening failed (set on the thread).
    void setFailure(std::exception_ptr failure) { _failure = std::move(failure); }

private:
    [[noreturn]] void throwUnavailable() const;
    void loop();
    void reportChanges();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void(Slot &)>> _jobs;
    bool _stopping = false;

    // Touched only on the database thread.
    Slot _slot;
    std::exception_ptr _failure;

    std::mutex _listenerMutex;
    QPointer<QObject> _listenerContext;
    ChangeListener _listener;

    std::thread _thread;
};
