/*
 * Loads a named file from the groups test data and parses it, throwing with the file's name if it
 * cannot be opened.
 */
#pragma once
// Reading the JSON fixtures of the group tests (tests/data/groups).

#include "common/json/json.h"
#include "support/support.h"

#include <QFile>

#include <stdexcept>
#include <string>

inline Json readGroupsFixture(const char *name)
{
    QFile file(testing_support::dataPath(QStringLiteral("groups/") + QString::fromUtf8(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing fixture ") + name);
    return parseJson(file.readAll().toStdString());
}
