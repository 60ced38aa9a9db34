/*
 * Checks the layout of a stack trace's text.
 */
#include "platform/stack_trace.h"

#include <gtest/gtest.h>

#include <string>

TEST(StackTrace, ListsTheCallersFramesNumberedFromZero)
{
    const std::string trace = platform::currentStackTrace();
    // Stops the test when empty, since back() below needs a character.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.rfind("#0 ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\n#1 "), std::string::npos) << trace;
    EXPECT_NE(trace.back(), '\n');
}
