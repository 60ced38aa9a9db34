/*
 * Pins how the helper's command line is parsed, how a failure is printed and how service states
 * are named. The parsing tests pass argument lists to parseHelperCommand and look into the variant
 * it returns: a HelperCommand, itself a variant of the command types, or a HelperFailure. The
 * value checks isSidText and parseOwnerPid are also called directly for their edge cases. The
 * report tests nest HelperFailure values into a chain and compare the whole text.
 */
#include "service/helper_command.h"
#include "service/helper_failure.h"
#include "service/installer.h"

#include <gtest/gtest.h>

namespace helper {
namespace {

std::vector<platform::CommandArgument> args(std::initializer_list<const char *> texts)
{
    std::vector<platform::CommandArgument> out;
    // The second member is true for every text here; a test that needs false builds its list by
    // hand.
    for (const char *text : texts)
        out.push_back({text, true});
    return out;
}

TEST(HelperCommand, ReadsTheThreeCommands)
{
    auto install = parseHelperCommand(args({"install", "--owner-pid", "+42"}));
    ASSERT_TRUE(std::holds_alternative<HelperCommand>(install));
    EXPECT_EQ(std::get<InstallCommand>(std::get<HelperCommand>(install)).ownerPid, 42u);

    // 4294967295 is the largest 32-bit value and still accepted; ProcessIdRules shows that one
    // more is refused.
    auto top = parseHelperCommand(args({"install", "--owner-pid", "4294967295"}));
    EXPECT_EQ(std::get<InstallCommand>(std::get<HelperCommand>(top)).ownerPid, 4294967295u);

    auto uninstall = parseHelperCommand(args({"uninstall"}));
    EXPECT_TRUE(std::holds_alternative<UninstallCommand>(std::get<HelperCommand>(uninstall)));

    auto service = parseHelperCommand(args({"--owner-sid", "S-1-5-21-1-2-3-1001"}));
    EXPECT_EQ(std::get<ServiceCommand>(std::get<HelperCommand>(service)).ownerSid, "S-1-5-21-1-2-3-1001");
}

TEST(HelperCommand, NamesTheFlagNotTheRejectedValue)
{
    // SidTextRules accepts this same SID text, so the refusal comes from the false beside it, not
    // from the characters.
    const std::vector<platform::CommandArgument> invalid = {{"--owner-sid", true}, {"S-1-5-18", false}};
    auto parsed = parseHelperCommand(invalid);
    ASSERT_TRUE(std::holds_alternative<HelperFailure>(parsed));
    EXPECT_EQ(std::get<HelperFailure>(parsed).message(), "--owner-sid is not a SID");

    const std::vector<platform::CommandArgument> badPid = {{"install", true}, {"--owner-pid", true}, {"42", false}};
    EXPECT_EQ(std::get<HelperFailure>(parseHelperCommand(badPid)).message(), "--owner-pid is not a process ID");
}

TEST(HelperCommand, SidTextRules)
{
    std::string sixteen = "S-1-5-21";
    // Fourteen parts after the 5 and the 21 make sixteen numbers behind "S-1-", the most that
    // pass; "-15" adds the seventeenth.
    for (int part = 1; part <= 14; ++part) {
        sixteen += '-';
        sixteen += std::to_string(part);
    }
    const std::string seventeen = sixteen + "-15";
    for (const std::string &good : {std::string("S-1-5-18"), sixteen, std::string("S-1-0"),
                                    std::string("S-1-99999999999999999999")})
        EXPECT_TRUE(isSidText(good)) << good;
    for (const std::string &bad : {std::string("S-1-"), std::string("s-1-5-18"), std::string("S-1-5--18"),
                                   std::string("S-1-5-1a"), seventeen, std::string("S-1-5-"), std::string("S-2-5")})
        EXPECT_FALSE(isSidText(bad)) << bad;
}

TEST(HelperCommand, ProcessIdRules)
{
    EXPECT_EQ(parseOwnerPid("+7"), 7u);
    EXPECT_EQ(parseOwnerPid("007"), 7u);
    // Zero is refused with or without a sign, 4294967296 is one past the 32-bit range, and a
    // leading space is not skipped.
    for (const char *bad : {"0", "+0", "-5", "4294967296", "99999999999999999999", "12a", "", "+", " 1"})
        EXPECT_FALSE(parseOwnerPid(bad).has_value()) << bad;
}

TEST(HelperFailureReport, FormatsTheChain)
{
    EXPECT_EQ(failureReport(HelperFailure("plain")), "Error: plain\n");
    EXPECT_EQ(failureReport(HelperFailure("read the account of process 5", HelperFailure("gone (os error 87)"))),
              "Error: read the account of process 5\n\nCaused by:\n    gone (os error 87)\n");
    // Two causes are numbered from 0, while the single cause above has no number.
    const HelperFailure chain("create helper service",
                              HelperFailure("IO error in winapi call", HelperFailure("Access is denied (os error 5)")));
    EXPECT_EQ(failureReport(chain), "Error: create helper service\n\nCaused by:\n    0: IO error in winapi call\n"
                                    "    1: Access is denied (os error 5)\n");
    // Further lines of a cause continue under its first line.
    EXPECT_EQ(failureReport(HelperFailure("outer", HelperFailure("first\nsecond"))),
              "Error: outer\n\nCaused by:\n    first\n    second\n");
    // The continuation is indented by seven spaces, four plus the width of "1: ", so that c stands
    // under b.
    EXPECT_EQ(failureReport(HelperFailure("outer", HelperFailure("a", HelperFailure("b\nc")))),
              "Error: outer\n\nCaused by:\n    0: a\n    1: b\n       c\n");
}

TEST(HelperFailureReport, WinapiErrorsCarryTheSystemCause)
{
    const auto failure = HelperFailure::winapiError(5);
    ASSERT_EQ(failure.chain().size(), 2u);
    EXPECT_EQ(failure.chain()[0], "IO error in winapi call");
    // The words before the code come from the system and may vary, so only the ending is matched.
    EXPECT_NE(failure.chain()[1].find(" (os error 5)"), std::string::npos);
}

TEST(Installer, NamesServiceStates)
{
    EXPECT_EQ(serviceStateName(1), "Stopped");
    EXPECT_EQ(serviceStateName(2), "StartPending");
    EXPECT_EQ(serviceStateName(7), "Paused");
}

} // namespace
} // namespace helper
