// Pure rules of the updater as tables: versions, server answers and picks, version answers,
// file-list entries, addresses and time texts.
#include <gtest/gtest.h>

#include <ctime>

#include "updater/file_list.h"
#include "updater/server_list.h"
#include "updater/versions.h"

namespace tvl::updater {
namespace {

struct BelowCase {
    const char* recorded;
    const char* server;
    bool below;
};

TEST(VersionBelow, Table) {
    const BelowCase cases[] = {
        {"1.3.0210.0", "1.3.210.0", false},  // "0210" is 210
        {"1.3.0210.0", "1.3.211.0", true},
        {"1.9", "1.10", true},  // numbers, not text
        {"1.10", "1.9", false},
        {"1.0.0.0", "1.0.0.0", false},
        {"1.0", "1.0.0.1", true},  // a missing part is 0
        {"1.0.0.0", "1.0", false},
        {"2.0.0.0", "10.0.0.0", true},
        {"99999999999999999999.0", "100000000000000000000.0", true},  // no overflow
        {"", "1.0", true},                                            // text: empty sorts first
        {"1.0", "", false},
        {"1.0a", "1.0b", true},  // not numbers: text
        {"1.0.0.0.0", "1.0.0.0.1", true},
        {"abc", "abd", true},
        {"b", "a", false},
        {"1..0", "1.0", true},  // not a dotted number: "." sorts below "0"
    };
    for (const BelowCase& c : cases) {
        EXPECT_EQ(VersionBelow(c.recorded, c.server), c.below) << c.recorded << " vs " << c.server;
    }
}

TEST(ParseVersionAnswer, Table) {
    struct Case {
        const char* answer;
        bool ok;
        VersionAnswer parts;
    };
    const Case cases[] = {
        {"2.0.0.0|1.1.0.0|新版本@修复", true, {"2.0.0.0", "1.1.0.0", "新版本@修复"}},
        {"|2.0||1.1|notes|", true, {"2.0", "1.1", "notes"}},  // empty parts dropped
        {"2.0|1.1", false, {}},
        {"2.0|1.1|a|b", false, {}},
        {"", false, {}},
        {"|||", false, {}},
    };
    for (const Case& c : cases) {
        auto parsed = ParseVersionAnswer(c.answer);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.answer;
        if (c.ok) {
            EXPECT_EQ(parsed->defaultVersion, c.parts.defaultVersion);
            EXPECT_EQ(parsed->mustVersion, c.parts.mustVersion);
            EXPECT_EQ(parsed->notes, c.parts.notes);
        }
    }
}

std::string Lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "host" + std::to_string(i) + "\r\n";
    }
    return text;
}

TEST(ParseServerList, Table) {
    struct Case {
        std::string name;
        std::string answer;
        std::optional<std::size_t> count;
    };
    const Case cases[] = {
        {"no", "no", std::nullopt},      {"no with a line end is a host called no", "no\n", 1},
        {"nothing", "", std::nullopt},   {"only blanks", " \r\n\t", std::nullopt},
        {"one", "upd1.example:8080", 1}, {"one with line ends", "\r\nupd1\r\n", 1},
        {"LF and CR", "a\nb\rc", 3},     {"empty line inside kept", "a\r\n\r\nb", 3},
        {"100", Lines(100), 100},        {"101", Lines(101), std::nullopt},
    };
    for (const Case& c : cases) {
        auto list = ParseServerList(c.answer);
        ASSERT_EQ(list.has_value(), c.count.has_value()) << c.name;
        if (list) {
            EXPECT_EQ(list->size(), *c.count) << c.name;
        }
    }
    EXPECT_EQ(*ParseServerList("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(IsServerHost, Table) {
    for (const char* good : {"upd1", "upd1.example.com", "127.0.0.1:8080", "a-b:65535", "x:1"}) {
        EXPECT_TRUE(IsServerHost(good)) << good;
    }
    for (const char* bad :
         {"", ":80", "host:", "host:0", "host:65536", "host:80:81", "ho st", "host/path",
          "user@host", "host?x", "[::1]", "-host", ".host", "host:8o", "host\r", "no such"}) {
        EXPECT_FALSE(IsServerHost(bad)) << bad;
    }
}

TEST(ServerOrder, Table) {
    struct Case {
        const char* name;
        std::size_t count;
        std::vector<std::size_t> draws;  // what the random source gives, in order
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"none", 0, {}, {}},
        {"one server is tried twice", 1, {}, {0, 0}},
        {"two", 2, {1, 0}, {1, 0}},
        {"second pick skips the first", 4, {1, 1}, {1, 2, 0, 3}},
        {"second below the first", 4, {2, 0}, {2, 0, 1, 3}},
        {"last and first", 5, {4, 0}, {4, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        std::vector<std::size_t> bounds;
        auto random = [&](std::size_t bound) {
            bounds.push_back(bound);
            return c.draws.at(next++);
        };
        EXPECT_EQ(ServerOrder(c.count, random), c.order) << c.name;
        if (c.count >= 2) {
            EXPECT_EQ(bounds, (std::vector<std::size_t>{c.count, c.count - 1})) << c.name;
        }
    }
    // The real source: two different picks, every index once after them.
    for (int i = 0; i < 50; ++i) {
        auto order = ServerOrder(3, SystemRandom());
        ASSERT_EQ(order.size(), 3u);
        EXPECT_NE(order[0], order[1]);
        EXPECT_EQ(order[0] + order[1] + order[2], 3u);
    }
}

TEST(FileList, EntriesSkipAndRefuse) {
    const auto list = platform::IniDocument::Parse(
        "[MustList]\r\n"
        "tavrinnet=0123456789abcdef0123456789ABCDEF2026-01-02 03:04:05\r\n"
        "config.INI=00000000000000000000000000000000\r\n"
        "update.exe=00000000000000000000000000000000\r\n"
        "skin\\=00000000000000000000000000000000\r\n"
        "skin\\main.png=ffffffffffffffffffffffffffffffff\r\n"
        "../x=ffffffffffffffffffffffffffffffff\r\n"
        "[DefaultList]\r\n"
        "a b c.txt=abc\r\n");
    auto must = ReadListSection(list, "mustlist");
    ASSERT_EQ(must.size(), 3u);
    EXPECT_EQ(must[0].key, "tavrinnet");
    EXPECT_EQ(must[0].expected, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(must[0].timeText, "2026-01-02 03:04:05");
    EXPECT_EQ(must[1].relative, std::filesystem::path("skin/main.png"));
    EXPECT_EQ(must[2].key, "../x");
    EXPECT_FALSE(must[2].relative.has_value());
    auto dflt = ReadListSection(list, kDefaultList);
    ASSERT_EQ(dflt.size(), 1u);
    EXPECT_EQ(dflt[0].expected, "ABC");
    EXPECT_TRUE(IsReplacementKey("tvlRPC"));
    EXPECT_FALSE(IsReplacementKey("TVLrpc.exe"));
}

TEST(FileAddress, OnlyTheFirstSpaceBecomesPlus) {
    struct Case {
        const char* key;
        const char* address;
    };
    const Case cases[] = {
        {"tavrinnet", "http://h/update/1.0/tavrinnet"},
        {"a b.txt", "http://h/update/1.0/a+b.txt"},
        {"a b c.txt", "http://h/update/1.0/a+b c.txt"},
        {"skin\\a b.png", "http://h/update/1.0/skin\\a+b.png"},
        {"100%?#.txt", "http://h/update/1.0/100%25%3f%23.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileAddress("http://h/update/", "1.0", c.key), c.address) << c.key;
    }
}

TEST(ParseTimeText, Table) {
    struct Case {
        const char* text;
        bool ok;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    const Case cases[] = {
        {"2026-01-02 03:04:05", true, 2026, 1, 2, 3, 4, 5},
        {"2026/1/2 3:04:05", true, 2026, 1, 2, 3, 4, 5},
        {"  2024-02-29 23:59  ", true, 2024, 2, 29, 23, 59, 0},
        {"2024-12-31", true, 2024, 12, 31, 0, 0, 0},
        {"2023-02-29 00:00:00", false},
        {"2026-13-01 00:00:00", false},
        {"2026-01-02 24:00:00", false},
        {"2026-01/02 00:00:00", false},
        {"26-01-02", false},
        {"2026-01-02T03:04:05", false},
        {"2026-01-02 03:04:05 extra", false},
        {"", false},
        {"yesterday", false},
    };
    for (const Case& c : cases) {
        auto t = ParseTimeText(c.text);
        ASSERT_EQ(t.has_value(), c.ok) << c.text;
        if (!c.ok) {
            continue;
        }
        std::tm tm{};
        localtime_r(&*t, &tm);
        EXPECT_EQ(tm.tm_year + 1900, c.year) << c.text;
        EXPECT_EQ(tm.tm_mon + 1, c.month) << c.text;
        EXPECT_EQ(tm.tm_mday, c.day) << c.text;
        EXPECT_EQ(tm.tm_hour, c.hour) << c.text;
        EXPECT_EQ(tm.tm_min, c.minute) << c.text;
        EXPECT_EQ(tm.tm_sec, c.second) << c.text;
        EXPECT_EQ(FormatLocalTime(*t).substr(0, 4), std::to_string(c.year));
    }
}

}  // namespace
}  // namespace tvl::updater
