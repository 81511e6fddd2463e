// Listing lines read by their fields, the names a staging folder accepts,
// the time prefix of log lines and the settings of the update.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/program.h"
#include "platform/registry.h"
#include "support/temp_dir.h"
#include "update/update_run.h"

namespace silvar::update {
namespace {

struct ListingCase {
    const char* server;
    std::string line;
    std::string name;  // empty: no entry
    bool folder;
    std::int64_t size;
};

class ListingLine : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingLine, NameTypeAndSize) {
    const ListingCase& c = GetParam();
    const auto e = ParseListingLine(c.line);
    if (c.name.empty()) {
        EXPECT_FALSE(e.has_value()) << e->name;
        EXPECT_EQ(EntryNameOf(c.line), "");
        return;
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->folder, c.folder);
    EXPECT_EQ(e->size, c.size);
    // A line end goes; a CR of its own belongs to the name.
    EXPECT_EQ(EntryNameOf(c.line + "\r\n"), c.name);
    EXPECT_EQ(EntryNameOf(c.line + "\n"), c.name);
    if (c.line[0] != 'l') {
        EXPECT_EQ(EntryNameOf(c.line + "\r"), c.name + "\r");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ListingLine,
    ::testing::Values(
        // The names of these servers start at columns 56, 57 and 63.
        ListingCase{"pyftpdlib", "-rw-r--r--   1 owner    group           3 Dec 18 22:18 update.db",
                    "update.db", false, 3},
        ListingCase{"vsftpd", "-rw-r--r--    1 0        0               3 Dec 18 22:18 update.db",
                    "update.db", false, 3},
        ListingCase{"pure-ftpd",
                    "-rw-r--r--    1 1000       1000                3 Dec 18 22:18 update.db",
                    "update.db", false, 3},
        ListingCase{"large size",
                    "-rw-r--r--    1 0        0        5242880000 Dec 18 22:18 update.db",
                    "update.db", false, 5242880000},
        ListingCase{"year and blanks",
                    "-rw-r--r--    1 ftp      ftp          1024 Jan  5  2024 my  page.htm",
                    "my  page.htm", false, 1024},
        ListingCase{"no group", "drwxr-xr-x 2 ftp 4096 Mar 01 10:00 main", "main", true, 4096},
        // The 9 is the length of "img/a.gif", not the size of the file it names.
        ListingCase{"symlink", "lrwxrwxrwx 1 0 0 9 Dec 18 22:18 logo.gif -> img/a.gif", "logo.gif",
                    false, -1},
        ListingCase{"DOS file", "12-18-26  10:18PM                 1234 update.mb", "update.mb",
                    false, 1234},
        ListingCase{"DOS folder", "12-18-26  10:18PM       <DIR>          info", "info", true, -1},
        ListingCase{"total", "total 12", "", false, 0},
        ListingCase{"short line", "-rw-r--r-- 1 x", "", false, 0},
        ListingCase{"empty", "", "", false, 0}),
    [](const auto& info) {
        std::string n = info.param.server;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ListingLine, WhereColumn57HoldsBothRulesGiveTheSameName) {
    for (const std::string line :
         {"-rw-r--r--    1 0        0               3 Dec 18 22:18 update.db",
          "drwxr-xr-x    2 0        0            4096 Dec 18 22:18 update1",
          "-rw-r--r--    1 0        0           12345 Jan 02  2025 a file.gif"}) {
        ASSERT_GT(line.size(), 56u);
        EXPECT_EQ(EntryNameOf(line), line.substr(56)) << line;
    }
    // A line of no known format keeps the old fixed column.
    const std::string odd(56, '#');
    EXPECT_EQ(EntryNameOf(odd + "name"), "name");
}

TEST(EntryNames, OnlyNamesThatStayInTheirFolder) {
    for (const std::string ok : {"update.db", "a b.gif", "x.y.z", "Обновление.txt", ".hidden"})
        EXPECT_TRUE(IsSafeEntryName(ok)) << ok;
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "/etc/x", "a\\b", "x..y",
                                  std::string("a\0b", 3), "line\r\nRETR x", "tab\tname"})
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
    // As long as a file name may be, in bytes as the server sent them.
    EXPECT_TRUE(IsSafeEntryName(std::string(255, 'a')));
    EXPECT_FALSE(IsSafeEntryName(std::string(256, 'a')));
    std::string cyrillic;
    for (int i = 0; i < 128; ++i) cyrillic += "ж";  // 256 bytes of UTF-8
    EXPECT_FALSE(IsSafeEntryName(cyrillic));
    EXPECT_TRUE(IsSafeEntryName(cyrillic.substr(0, 254)));
    EXPECT_FALSE(IsSafeEntryName("update.db", 8));
}

TEST(TimePrefix, HoursPaddedWithABlankMinutesAndSecondsWithZero) {
    EXPECT_EQ(TimePrefix(9, 5, 7), " 9:05:07 | ");
    EXPECT_EQ(TimePrefix(0, 0, 0), " 0:00:00 | ");
    EXPECT_EQ(TimePrefix(23, 59, 59), "23:59:59 | ");
    EXPECT_EQ(TimePrefix().size(), 11u);
}

TEST(UpdateSettings, DefaultsAndTheRegistryValues) {
    silvar::testing::TempDir dir;
    Registry registry(dir / "registry.ini");
    const UpdateSettings d = ReadUpdateSettings(registry);
    EXPECT_EQ(d.host, "update.invalid");  // names no real host
    EXPECT_EQ(d.port, 21);
    EXPECT_EQ(d.tls, FtpTls::Try);
    EXPECT_TRUE(d.passive);

    UpdateSettings s;
    s.host = "127.0.0.1";
    s.user = "velmora-upd";
    s.port = 2121;
    s.tls = FtpTls::Off;
    s.timeoutSeconds = 5;
    WriteUpdateSettings(registry, s);
    EXPECT_EQ(registry.ReadString(Registry::kLocalMachine, program::kUpdateKey, "UpdateHost"),
              "127.0.0.1");
    EXPECT_EQ(registry.ReadString(Registry::kLocalMachine, program::kUpdateKey, "UpdatePort"),
              "2121");
    EXPECT_EQ(registry.ReadString(Registry::kLocalMachine, program::kUpdateKey, "UpdateUser"),
              "velmora-upd");
    const UpdateSettings r = ReadUpdateSettings(Registry(dir / "registry.ini"));
    EXPECT_EQ(r.host, "127.0.0.1");
    EXPECT_EQ(r.port, 2121);
    EXPECT_EQ(r.tls, FtpTls::Off);
    EXPECT_EQ(r.timeoutSeconds, 5);
    // Nothing of a password is kept there.
    EXPECT_EQ(silvar::testing::ReadFile(dir / "registry.ini").find("Password"), std::string::npos);

    registry.WriteString(Registry::kLocalMachine, program::kUpdateKey, "UpdatePort", "21x");
    EXPECT_EQ(ReadUpdateSettings(registry).port, 21);
}

}  // namespace
}  // namespace silvar::update
