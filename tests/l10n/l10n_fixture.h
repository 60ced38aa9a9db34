#pragma once
// Shared setup of the localization tests: every test starts from the state of a fresh
// process (no locale loaded, no table registered).

#include "l10n/messages_all.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class L10nTest : public ::testing::Test {
protected:
    void SetUp() override { l10n_testing::resetLocaleState(); }
    void TearDown() override { l10n_testing::resetLocaleState(); }
};
