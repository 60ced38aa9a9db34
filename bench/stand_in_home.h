/*
 * Prepares a temporary directory, a script file and process-wide settings, then starts a core
 * service on them and tears it all down in reverse. Construction order matters: folders and script
 * must be in place before start() runs. The environment variable belongs to the whole process, so
 * two of these alive at once would overwrite each other's script path.
 */
#pragma once
// A temporary home with the stand-in core started over the real pipe by a
// CoreService, answering as the given methods say; shared by the benchmarks
// that drive the core.

#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "platform/data_protection.h"

#include "drive_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

struct StandInHome {
    explicit StandInHome(const Json &methods)
    {
        platform::setDataProtectionKeyPath(home.filePath(QStringLiteral("key")).toStdString());
        QDir(home.path()).mkpath(QStringLiteral("home"));
        QDir(home.path()).mkpath(QStringLiteral("tmp"));
        QDir(home.path()).mkpath(QStringLiteral("responses"));
        setAppPathFoldersForTesting(home.filePath(QStringLiteral("home")), home.filePath(QStringLiteral("tmp")));
        QFile file(home.filePath(QStringLiteral("core.json")));
        file.open(QIODevice::WriteOnly);
        // The braces build an object with one key: methods of {"a":1} are written as
        // {"methods":{"a":1}}.
        file.write(QByteArray::fromStdString(Json{{"methods", methods}}.dump()));
        // Closing flushes QFile's buffer, so the whole script is on disk before the core is
        // started.
        file.close();
        qputenv("VELNOR_STAND_IN_SCRIPT", home.filePath(QStringLiteral("core.json")).toUtf8());
        service = CoreService::create(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"),
                                      home.filePath(QStringLiteral("responses")), [](const QString &) {});
        controller = std::make_unique<CoreController>(*service, [](const QString &) { return QByteArray(); });
        // The service is passed as a parameter because parameters are copied into the coroutine
        // frame, while captures would stay in the temporary lambda.
        drive([](CoreService *core) -> QCoro::Task<bool> {
            co_await core->start();
            co_return true;
        }(service.get()));
    }
    ~StandInHome()
    {
        drive([](CoreService *core) -> QCoro::Task<bool> {
            co_await core->close();
            co_return true;
        }(service.get()));
        // The controller was built on *service, so it goes first.
        controller.reset();
        service.reset();
        setAppPathFoldersForTesting({}, {});
    }
    StandInHome(const StandInHome &) = delete;
    StandInHome &operator=(const StandInHome &) = delete;

    // Declared first and so destroyed last: the directory is removed only after the service and
    // controller are gone.
    QTemporaryDir home;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
};
