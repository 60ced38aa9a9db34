// Platform pieces of the helper service.
#include "platform/command_line.h"
#include "platform/path_text.h"
#include "platform/sha256.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ValidatesAndReplacesIllFormedSequences)
{
    EXPECT_TRUE(platform::isValidUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
    // In order: a byte that never occurs in UTF-8, an overlong form of "/", the surrogate U+D800,
    // a value above U+10FFFF, and a sequence cut short.
    for (const char *bad : {"\xff", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
        EXPECT_FALSE(platform::isValidUtf8(bad)) << bad;
    // The literals are split because a hex escape takes in every hex digit that follows, and "b"
    // is one.
    EXPECT_EQ(platform::toValidUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    // A truncated sequence is one replacement; the byte after it is kept.
    EXPECT_EQ(platform::toValidUtf8("\xE2\x82z"), "\xEF\xBF\xBDz");
    // C0 can start no valid sequence, so it is replaced alone, and the stray AF after it gets a
    // replacement of its own.
    EXPECT_EQ(platform::toValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PathText, ReplacesWhatHasNoUtf8Form)
{
#ifdef _WIN32
    const std::filesystem::path path(L"C:\\Velnor\\a\xD800" L"b.exe"); // an unpaired surrogate
    EXPECT_EQ(platform::pathText(path), "C:\\Velnor\\a\xEF\xBF\xBD" "b.exe");
    EXPECT_EQ(platform::pathText(std::filesystem::path(L"C:\\\x901F\x5EA6")), "C:\\\xE9\x80\x9F\xE5\xBA\xA6");
#else
    // Linux file names are plain bytes, so a path can hold 0xff although it has no text form.
    const std::filesystem::path path("/opt/velnor/a\xff" "b");
    EXPECT_EQ(platform::pathText(path), "/opt/velnor/a\xEF\xBF\xBD" "b");
    EXPECT_EQ(platform::pathText(std::filesystem::path("/opt/\xE9\x80\x9F")), "/opt/\xE9\x80\x9F");
#endif
}

TEST(Sha256, MatchesKnownDigestsInAnyChunking)
{
    platform::Sha256 empty;
    EXPECT_EQ(platform::toLowerHex(empty.finish()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    platform::Sha256 abc;
    // Fed in two pieces, the digest must equal that of "abc" in one piece.
    abc.update("a", 1);
    abc.update("bc", 2);
    EXPECT_EQ(platform::toLowerHex(abc.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CommandLine, QuotesByTheWindowsRules)
{
    EXPECT_EQ(platform::quoteWindowsArgument("C:\\Velnor\\helper.exe"), "C:\\Velnor\\helper.exe");
    EXPECT_EQ(platform::quoteWindowsArgument("C:\\Program Files\\Velnor\\helper.exe"),
              "\"C:\\Program Files\\Velnor\\helper.exe\"");
    // Without the quotes an empty argument would vanish from the command line.
    EXPECT_EQ(platform::quoteWindowsArgument(""), "\"\"");
    EXPECT_EQ(platform::quoteWindowsArgument("a\"b"), "\"a\\\"b\"");
    // A backslash before the closing quote is doubled, or it would escape that quote.
    EXPECT_EQ(platform::quoteWindowsArgument("dir with\\"), "\"dir with\\\\\"");
    // One backslash before a quote becomes three: two stand for the backslash itself and the third
    // escapes the quote.
    EXPECT_EQ(platform::quoteWindowsArgument("x\\\"y z"), "\"x\\\\\\\"y z\"");
}

} // namespace
