/*
 * Checks the subtraction of excluded address blocks from routed ones, for IPv4 and IPv6 together.
 * The expected lists show the contract: IPv4 blocks come before IPv6 blocks, both in ascending
 * order, merged as far as possible. Fixed cases and the ends of the address space come first, then
 * random blocks are compared with plain bit sets that serve as an independent model. Formatting,
 * strict validation and the coroutine variant follow.
 */
#include "common/cidr.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>

using Strings = std::vector<std::string>;

namespace {

// The first list is taken by value, so appending leaves the caller's list unchanged.
Strings concat(Strings a, const Strings &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Cidr, SubtractsKnownCases)
{
    // Cutting a block with prefix length n out of the whole space leaves n blocks, one for each
    // prefix length from 1 to n. Here that makes 16, with the small ones closest to the gap.
    const Strings complementOf192168 = {
        "0.0.0.0/1", "128.0.0.0/2", "192.0.0.0/9", "192.128.0.0/11", "192.160.0.0/13", "192.169.0.0/16",
        "192.170.0.0/15", "192.172.0.0/14", "192.176.0.0/12", "192.192.0.0/10", "193.0.0.0/8",
        "194.0.0.0/7", "196.0.0.0/6", "200.0.0.0/5", "208.0.0.0/4", "224.0.0.0/3"};
    struct Case {
        Strings routes, excluded, expected;
    } cases[] = {
        {{"0.0.0.0/0"}, {"10.0.0.0/8"},
         {"0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2",
          "128.0.0.0/1", "::/0"}},
        {{}, {"192.168.0.0/16"}, concat(complementOf192168, {"::/0"})},
        {{"10.0.0.0/9", "10.128.0.0/9"}, {}, {"10.0.0.0/8", "::/0"}},
        // Host bits are cleared, overlapping routes merge, unordered input is sorted.
        {{"10.1.2.3/8", "10.200.0.0/16", "1.2.3.4/32"}, {}, {"1.2.3.4/32", "10.0.0.0/8", "::/0"}},
        // An exclusion covering a route removes it; the other family is untouched.
        {{"10.0.0.0/24", "2001:db8::/32"}, {"10.0.0.0/16", "2001:db8:1::/48"},
         {"2001:db8::/48", "2001:db8:2::/47", "2001:db8:4::/46", "2001:db8:8::/45", "2001:db8:10::/44",
          "2001:db8:20::/43", "2001:db8:40::/42", "2001:db8:80::/41", "2001:db8:100::/40", "2001:db8:200::/39",
          "2001:db8:400::/38", "2001:db8:800::/37", "2001:db8:1000::/36", "2001:db8:2000::/35",
          "2001:db8:4000::/34", "2001:db8:8000::/33"}},
        {{"10.0.0.0/8"}, {"::/0"}, {"10.0.0.0/8"}},
        // Unparseable entries are ignored, lenient prefixes are read.
        {{"garbage", "10.0.0.0/33", " 10.0.0.0 / +8 ", "1.2.3.4", "::1/0x80", "010.0.0.0/8"},
         {"nonsense/8", "10.0.0.0/x"},
         {"10.0.0.0/8", "::1/128"}},
        {{"0.0.0.0/0", "::/0"}, {"0.0.0.0/0", "::/0"}, {}},
        {{"::ffff:0.0.0.0/96"}, {}, {"0.0.0.0/0", "::ffff:0.0.0.0/96"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(subtractCidrs(c.routes, c.excluded), c.expected) << ::testing::PrintToString(c.routes);
}

TEST(Cidr, HandlesTheEndsOfTheIpv6Space)
{
    const std::string top = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";

    auto blocks = subtractCidrs({"::/0"}, {"::/128"});
    // One block is the IPv4 default, as no IPv4 route is given. The other 128 are what remains of
    // IPv6 once a single address is cut out, one per prefix length.
    ASSERT_EQ(blocks.size(), 1u + 128u);
    EXPECT_EQ(blocks[0], "0.0.0.0/0");
    // With the lowest address gone, blocks grow as they ascend: index i has prefix length 129 - i,
    // so index 2 is a /127 and index 128 a /1.
    EXPECT_EQ(blocks[1], "::1/128");
    EXPECT_EQ(blocks[2], "::2/127");
    EXPECT_EQ(blocks[128], "8000::/1");

    blocks = subtractCidrs({"::/0"}, {top + "/128"});
    ASSERT_EQ(blocks.size(), 1u + 128u);
    // With the highest address gone the order is reversed: index i has prefix length i, and the
    // smallest block sits last, right below the gap.
    EXPECT_EQ(blocks[1], "::/1");
    EXPECT_EQ(blocks[127], "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffc/127");
    EXPECT_EQ(blocks[128], "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128");

    // Ranges that end at the very top merge, subtract and split without wrapping.
    EXPECT_EQ(subtractCidrs({top + "/128", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128"}, {"0.0.0.0/0"}),
              Strings{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127"});
    EXPECT_EQ(subtractCidrs({"8000::/1", "::/1", top + "/128"}, {"0.0.0.0/0"}), Strings{"::/0"});
    EXPECT_EQ(subtractCidrs({"ffff::/16"}, {"ffff::/17", "0.0.0.0/0"}), Strings{"ffff:8000::/17"});
    // Clearing the host bits turns the route into the 256 addresses from ff00 to ffff. Without the
    // last one, 255 remain, and 128 + 64 + 32 + 16 + 8 + 4 + 2 + 1 gives the eight blocks.
    EXPECT_EQ(subtractCidrs({top + "/120"}, {top + "/128", "0.0.0.0/0"}),
              (Strings{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00/121", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff80/122",
                       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffc0/123", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffe0/124",
                       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0/125", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff8/126",
                       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffc/127", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128"}));
    // The IPv4 top behaves the same.
    EXPECT_EQ(subtractCidrs({"255.255.255.254/31"}, {"::/0"}), Strings{"255.255.255.254/31"});
    EXPECT_EQ(subtractCidrs({"0.0.0.0/0"}, {"0.0.0.0/1", "::/0"}), Strings{"128.0.0.0/1"});
}

TEST(Cidr, FormatsAddresses)
{
    using Cidr::UInt128;
    EXPECT_EQ(Cidr::format(128, UInt128()), "::");
    EXPECT_EQ(Cidr::format(128, UInt128(1)), "::1");
    EXPECT_EQ(Cidr::format(128, UInt128(0x20010db800000000ULL, 1)), "2001:db8::1");
    // Zero groups that stand alone are written out; the "::" form is kept for a run of them.
    EXPECT_EQ(Cidr::format(128, UInt128(0x20010db800000001ULL, 0x0000000100000001ULL)), "2001:db8:0:1:0:1:0:1");
    // Of two zero runs the longer one is shortened: the groups are 1:0:0:1:0:0:0:0, so the last
    // four collapse and the earlier pair stays.
    EXPECT_EQ(Cidr::format(128, UInt128(0x0001000000000001ULL, 0)), "1:0:0:1::");
    EXPECT_EQ(Cidr::format(128, UInt128(0, 0x0000ffff0a000001ULL)), "::ffff:10.0.0.1");
    EXPECT_EQ(Cidr::format(32, UInt128(0xc0a80001)), "192.168.0.1");
}

// Exhaustive comparison with address sets on small universes: the bottom of
// IPv4 and the top of IPv6, each 256 addresses wide.
TEST(Cidr, SubtractionMatchesAddressSets)
{
    struct Universe {
        int width;
        std::string base; // the /120 or /24 that holds every generated block
        // Lowest address of the 256; bit k of the sets below stands for this address plus k.
        Cidr::UInt128 first;
    };
    const Universe universes[] = {
        {32, "10.0.0.0", Cidr::UInt128(0x0a000000)},
        {128, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00",
         Cidr::UInt128(~0ULL, ~0ULL) - Cidr::UInt128(255)},
    };
    // The fixed seed repeats the same sequence of blocks on every run with the same standard
    // library, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (const auto &universe : universes) {
        const int hostBits = 8;
        auto randomBlock = [&](std::bitset<256> &set) {
            const int size = std::uniform_int_distribution<int>(0, hostBits)(random);
            const int offset = std::uniform_int_distribution<int>(0, 255)(random) & ~((1 << size) - 1);
            const Cidr::UInt128 address = universe.first + Cidr::UInt128(static_cast<std::uint64_t>(offset));
            for (int k = 0; k < (1 << size); ++k)
                set.set(static_cast<std::size_t>(offset + k));
            // Host bits left set on purpose: the parser clears them.
            const Cidr::UInt128 noisy = address + Cidr::UInt128(static_cast<std::uint64_t>(size > 0 ? 1 : 0));
            return Cidr::format(universe.width, noisy) + "/" + std::to_string(universe.width - size);
        };
        for (int round = 0; round < 400; ++round) {
            std::bitset<256> included, excludedSet;
            Strings routes, excluded;
            const int routeCount = std::uniform_int_distribution<int>(1, 4)(random);
            for (int k = 0; k < routeCount; ++k)
                routes.push_back(randomBlock(included));
            const int excludeCount = std::uniform_int_distribution<int>(0, 5)(random);
            for (int k = 0; k < excludeCount; ++k)
                excluded.push_back(randomBlock(excludedSet));
            // The model of the answer: the union of the routes without the union of the
            // exclusions.
            const std::bitset<256> expected = included & ~excludedSet;

            // Route the other family nowhere, so only this universe is left.
            routes.push_back(universe.width == 32 ? "::/128" : "0.0.0.0/32");
            // The same single address is routed and excluded, which leaves nothing. Without the
            // added route the family would count as fully routed and its blocks would fail the
            // width check below.
            excluded.push_back(universe.width == 32 ? "::/128" : "0.0.0.0/32");

            std::bitset<256> actual;
            Cidr::UInt128 previousEnd;
            bool first = true;
            for (const auto &block : subtractCidrs(routes, excluded)) {
                // Parsing clears host bits, so the printed start matches the block's own text only
                // if the block was aligned and in its usual spelling.
                const auto parsed = Cidr::parse(block);
                ASSERT_TRUE(parsed) << block;
                ASSERT_EQ(parsed->width, universe.width) << block;
                // Aligned, in ascending order, disjoint.
                EXPECT_EQ(Cidr::format(universe.width, parsed->range.start) + block.substr(block.find('/')), block);
                if (!first) {
                    EXPECT_LT(previousEnd, parsed->range.start) << block;
                }
                first = false;
                previousEnd = parsed->range.end;
                // Must hold before the subtraction below, which would wrap around for a smaller
                // address.
                ASSERT_GE(parsed->range.start, universe.first) << block;
                // The end is tested inside the loop because the last IPv6 address has no
                // successor: adding 1 wraps to zero, and a "less or equal" condition would stay
                // true for ever. The index needs just the low half, as the distance is below 256
                // for a block inside the universe.
                for (auto a = parsed->range.start;; a = a + 1) {
                    const auto index = static_cast<std::size_t>((a - universe.first).lo);
                    EXPECT_FALSE(actual.test(index)) << block;
                    actual.set(index);
                    if (a == parsed->range.end)
                        break;
                }
            }
            EXPECT_EQ(actual, expected) << ::testing::PrintToString(routes) << " - "
                                        << ::testing::PrintToString(excluded);
            // Minimal: the greedy split of each maximal run is what we got.
            std::size_t minimal = 0;
            // Merging both lists before subtracting leaves ranges that neither touch nor overlap,
            // so splitting them one by one gives the smallest number of blocks. A larger count
            // from subtractCidrs would mean that neighbours were left unjoined.
            for (const auto &range : Cidr::subtract(
                     Cidr::merge(Cidr::parseAll(routes)[universe.width]),
                     Cidr::merge(Cidr::parseAll(excluded)[universe.width]))) {
                minimal += Cidr::toCidrs(universe.width, range).size();
            }
            EXPECT_EQ(subtractCidrs(routes, excluded).size(), minimal);
        }
    }
}

TEST(Cidr, ValidatesStrictly)
{
    for (const char *valid : {"10.0.0.0/8", "2001:db8::/32", "10.1.2.3/8", "0.0.0.0/0", "::/0", "::ffff:1.2.3.4/128",
                              "255.255.255.255/32", "1:2:3:4:5:6:7:8/64"}) {
        EXPECT_TRUE(isCidr(valid)) << valid;
    }
    // Some of these spellings are refused here although subtraction reads their like: a plus sign,
    // a hexadecimal prefix length and surrounding spaces all pass in the known cases above. An
    // entry accepted by one function may therefore fail the other.
    for (const char *invalid : {"10.0.0.0/33", "10.0.0/8", "010.0.0.0/8", "10.0.0.0/08", "fe80::1%1/64", "10.0.0.0",
                                "::/129", " ::/64", "10.0.0.0/ 8", "10.0.0.256/8", "1:2:3:4:5:6:7:8:9/64", "1::2::3/64",
                                "10.0.0.0/+8", "10.0.0.0/0x8", "/8", "10.0.0.0/", "10.0.0.0/8/8", ":1::/64",
                                "1:::2/64"}) {
        EXPECT_FALSE(isCidr(invalid)) << invalid;
    }
}

TEST(Cidr, SubtractsOnAWorker)
{
    const auto blocks = testing_support::runTask(subtractCidrsTask({"0.0.0.0/0"}, {"10.0.0.0/8"}));
    // Eight IPv4 blocks, with prefix lengths 1 to 8, and the IPv6 default at the end.
    EXPECT_EQ(blocks.size(), 9u);
    EXPECT_EQ(blocks.back(), "::/0");
}
