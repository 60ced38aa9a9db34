/*
 * Callers queue jobs under one mutex; the thread takes them from the front and hands each the slot
 * that holds the connection. A job may fill or empty that slot, which is how opening and closing
 * work. Changed tables then go out under a second mutex.
 */
#include "database/database_connection.h"

#include <QMetaObject>

#include <sqlite3.h>

// The thread is the last member, so the queue and mutexes exist before loop() uses them.
DatabaseConnection::DatabaseConnection()
    : _thread([this] { loop(); })
{
}

DatabaseConnection::~DatabaseConnection()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void DatabaseConnection::setChangeListener(QObject *context, ChangeListener listener)
{
    std::lock_guard lock(_listenerMutex);
    _listenerContext = context;
    _listener = std::move(listener);
}

void DatabaseConnection::post(std::function<void(Slot &)> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void DatabaseConnection::postFront(std::function<void(Slot &)> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_front(std::move(job));
    }
    _wake.notify_one();
}

void DatabaseConnection::throwUnavailable() const
{
    if (_failure)
        std::rethrow_exception(_failure);
    throw SqliteError(SQLITE_MISUSE, "database is closed");
}

void DatabaseConnection::loop()
{
    for (;;) {
        std::function<void(Slot &)> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // Stopping ends the loop only once the queue is empty, so jobs already posted still
            // run.
            if (_jobs.empty())
                break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Runs unlocked: the gate job blocks here until another thread has called postFront, which
        // needs the mutex.
        job(_slot);
        reportChanges();
    }
    _slot.reset();
}

void DatabaseConnection::reportChanges()
{
    if (!_slot)
        return;
    auto tables = _slot->takeCommittedChanges();
    if (tables.empty())
        return;
    const auto serial = _slot->changeSerial();
    std::lock_guard lock(_listenerMutex);
    if (!_listenerContext || !_listener)
        return;
    QMetaObject::invokeMethod(
        _listenerContext.data(), [listener = _listener, tables = std::move(tables), serial] { listener(tables, serial); },
        Qt::QueuedConnection);
}
