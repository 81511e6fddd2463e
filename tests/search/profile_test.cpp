// Search profiles on real files: the layout written, the reader's rules, the
// two mended saves (a save leaves exactly the current criteria, also when
// none is set), other content kept, a file that cannot be written, a section
// held twice, the maker's entry and the one pass over the file.
#include "search/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "search/search_query.h"
#include "support/temp_dir.h"

namespace silvar::search {
namespace {

using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

std::vector<std::string> Criteria(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> c(67);
    for (const auto& [n, v] : set) c[static_cast<size_t>(n)] = v;
    return c;
}

class Profiles : public ::testing::Test {
protected:
    TempDir dir_;
    std::string path_ = dir_ / "p.fpf";
};

TEST_F(Profiles, SavedCriteriaStandInAscendingOrderAndLoadBack) {
    const auto criteria = Criteria({{23, W("есть, T9")}, {0, "GSM 900/1800"}, {16, "176 x 220"}});
    SaveProfile(path_, criteria);
    EXPECT_EQ(ReadFile(path_), "[UserProfInfo]\r\nUPI0=GSM 900/1800\r\nUPI16=176 x 220\r\nUPI23=" +
                                   W("есть, T9") + "\r\n");
    EXPECT_EQ(LoadProfile(path_, 67), criteria);
}

TEST_F(Profiles, ReaderRules) {
    WriteFile(path_, "[userprofinfo]\r\nupi0 =  GSM  \r\nUPI1=NONE\r\nUPI2=O'Neil\r\nUPI3=" +
                         std::string(3000, 'a') + "\r\n[Other]\r\nUPI4=elsewhere\r\n");
    const auto loaded = LoadProfile(path_, 67);
    EXPECT_EQ(loaded[0], "GSM");     // names without case, blanks dropped
    EXPECT_EQ(loaded[1], "");        // NONE is an absent entry
    EXPECT_EQ(loaded[2], "O'Neil");  // a quote is a character
    EXPECT_EQ(loaded[3], std::string(2047, 'a'));
    EXPECT_EQ(loaded[4], "");  // another section's entry
    WriteFile(dir_ / "empty.fpf", "");
    WriteFile(dir_ / "other.fpf", "[Other]\r\nUPI0=GSM\r\n");
    for (const char* name : {"missing.fpf", "empty.fpf", "other.fpf"})
        EXPECT_EQ(LoadProfile(dir_ / name, 67), Criteria({})) << name;
}

TEST_F(Profiles, SavingOverAProfileLeavesExactlyTheCurrentCriteria) {
    WriteFile(path_,
              "; mine\r\n[Other]\r\nKey=1\r\n[UserProfInfo]\r\nUPI9=old\r\nUPI3=c\r\nNote=kept\r\n"
              "\r\n[Last]\r\nX=2\r\n");
    SaveProfile(path_, Criteria({{9, "new"}, {5, "b"}}));
    EXPECT_EQ(ReadFile(path_),
              "; mine\r\n[Other]\r\nKey=1\r\n[UserProfInfo]\r\nUPI9=new\r\nNote=kept\r\nUPI5=b\r\n"
              "\r\n[Last]\r\nX=2\r\n");
    EXPECT_EQ(LoadProfile(path_, 67), Criteria({{9, "new"}, {5, "b"}}));
}

TEST_F(Profiles, SavingWithNoCriterionLeavesNone) {
    WriteFile(path_, "[UserProfInfo]\r\nUPI0=GSM\r\nUPI66=" + W("да") + "\r\n");
    SaveProfile(path_, Criteria({}));
    EXPECT_EQ(ReadFile(path_), "[UserProfInfo]\r\n");
    EXPECT_EQ(LoadProfile(path_, 67), Criteria({}));
    SaveProfile(dir_ / "new.fpf", Criteria({}));
    EXPECT_EQ(ReadFile(dir_ / "new.fpf"), "[UserProfInfo]\r\n");
}

TEST_F(Profiles, NoneSavesButLoadsEmptyAndEndBlanksAreLost) {
    SaveProfile(path_, Criteria({{1, "NONE"}, {2, " pad "}}));
    EXPECT_EQ(ReadFile(path_), "[UserProfInfo]\r\nUPI1=NONE\r\nUPI2= pad \r\n");
    EXPECT_EQ(LoadProfile(path_, 67), Criteria({{2, "pad"}}));
}

// A profile holding the section twice: what is read is the first section,
// the one that is written; a save drops the later one's criteria, ranges and
// maker, so a criterion cleared and saved does not come back from there.
TEST_F(Profiles, ASecondSectionIsNeitherReadNorLeftWithCriteria) {
    WriteFile(path_,
              "[UserProfInfo]\r\nUPI0=GSM\r\n[Notes]\r\nX=1\r\n[USERPROFINFO]\r\nUPI5=stale\r\n"
              "UPI0=dup\r\nUPR1From=2\r\nUPFirm=Nokia\r\nNote=kept\r\n");
    EXPECT_EQ(LoadProfile(path_, 67), Criteria({{0, "GSM"}}));
    const Profile before = ReadProfile(path_, 67, 14);
    EXPECT_EQ(before.ranges.from, std::vector<std::string>(14));
    EXPECT_EQ(before.maker, "");
    SaveProfile(path_, Profile{Criteria({{7, "new"}}), {}, ""});
    EXPECT_EQ(ReadFile(path_),
              "[UserProfInfo]\r\nUPI7=new\r\n[Notes]\r\nX=1\r\n[USERPROFINFO]\r\nNote=kept\r\n");
    // The older writer of criteria alone drops the duplicates' criteria as well.
    WriteFile(path_, "[UserProfInfo]\r\nUPI0=GSM\r\n[UserProfInfo]\r\nUPI5=stale\r\n");
    SaveProfile(path_, Criteria({{0, "GSM"}}));
    EXPECT_EQ(ReadFile(path_), "[UserProfInfo]\r\nUPI0=GSM\r\n[UserProfInfo]\r\n");
}

// The maker is one more entry of the section: saved beside the criteria,
// loaded back, removed when cleared, passed by by the reader of criteria
// alone; a profile without it (an older one) loads with no maker.
TEST_F(Profiles, TheMakerIsAnExtraEntryOlderReadersPassBy) {
    const auto criteria = Criteria({{0, "GSM"}, {9, W("Раскладушка")}});
    SaveProfile(path_, Profile{criteria, {}, "Nokia"});
    EXPECT_EQ(ReadFile(path_), "[UserProfInfo]\r\nUPI0=GSM\r\nUPI9=" + W("Раскладушка") +
                                   "\r\nUPFirm=Nokia\r\n");
    EXPECT_EQ(LoadProfile(path_, 67), criteria);
    EXPECT_EQ(ReadProfile(path_, 67, 14).maker, "Nokia");
    EXPECT_EQ(ReadProfile(path_, 67, 14).criteria, criteria);
    SaveProfile(path_, Profile{criteria, {}, W("Лидер")});
    EXPECT_EQ(ReadProfile(path_, 67, 14).maker, W("Лидер"));
    SaveProfile(path_, Profile{criteria, {}, ""});
    EXPECT_EQ(ReadFile(path_),
              "[UserProfInfo]\r\nUPI0=GSM\r\nUPI9=" + W("Раскладушка") + "\r\n");
    // An older profile, and the reader's rules on the maker's entry.
    WriteFile(dir_ / "old.fpf", "[UserProfInfo]\r\nUPI3=150\r\n");
    EXPECT_EQ(ReadProfile(dir_ / "old.fpf", 67, 14).maker, "");
    EXPECT_EQ(ReadProfile(dir_ / "old.fpf", 67, 14).criteria, Criteria({{3, "150"}}));
    WriteFile(dir_ / "none.fpf", "[UserProfInfo]\r\nupfirm = NONE \r\n");
    EXPECT_EQ(ReadProfile(dir_ / "none.fpf", 67, 14).maker, "");
    WriteFile(dir_ / "case.fpf", "[UserProfInfo]\r\nupfirm =  Siemens \r\nUPFirm=later\r\n");
    EXPECT_EQ(ReadProfile(dir_ / "case.fpf", 67, 14).maker, "Siemens");
}

// The one pass over the file reads what asking the file key by key reads,
// for keys that look alike: leading zeros, letter case, repeats, numbers
// beyond the parameters or rows, foreign keys and sections.
TEST_F(Profiles, OnePassReadsWhatTheReaderGivesKeyByKey) {
    WriteFile(path_,
              "[Other]\r\nUPI1=other\r\n[UserProfInfo]\r\nupi05=zero\r\nUPI5=five\r\n"
              "UPI5=again\r\nuPi6 = six \r\nUPI7=NONE\r\nUPI8=\r\nUPI66=last\r\nUPI67=beyond\r\n"
              "UPI99999999999=huge\r\nUPIx=x\r\nUPR0From=1\r\nupr0to=2\r\nUPR00From=zero\r\n"
              "UPR13To=13\r\nUPR14To=beyond\r\nUPR2From=a\r\nUPR2From=b\r\nUPR3=no\r\n"
              "Note=x\r\n; UPI9=comment\r\n[UserProfInfo]\r\nUPI10=second\r\n");
    const Profile p = ReadProfile(path_, 67, 14);
    const IniFile ini(path_);
    for (int n = 0; n < 67; ++n) {
        std::string v = ini.ReadString(kProfileSection, ProfileKey(n), kProfileAbsent);
        if (v == kProfileAbsent) v.clear();
        EXPECT_EQ(p.criteria[static_cast<size_t>(n)], v) << n;
    }
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(p.ranges.from[static_cast<size_t>(k)],
                  ini.ReadString(kProfileSection, RangeKey(k, true), ""))
            << k;
        EXPECT_EQ(p.ranges.to[static_cast<size_t>(k)],
                  ini.ReadString(kProfileSection, RangeKey(k, false), ""))
            << k;
    }
    // What the oracle says, spelled out for the reader of this test.
    EXPECT_EQ(p.criteria[5], "five");
    EXPECT_EQ(p.criteria[6], "six");
    EXPECT_EQ(p.criteria[66], "last");
    EXPECT_EQ(p.criteria[10], "");
    EXPECT_EQ(p.ranges.from[0], "1");
    EXPECT_EQ(p.ranges.to[0], "2");
    EXPECT_EQ(p.ranges.from[2], "a");
    EXPECT_EQ(p.ranges.to[13], "13");
    EXPECT_EQ(ReadProfile(dir_ / "missing.fpf", 67, 14).criteria, Criteria({}));
}

// A file nobody may write: read-only for a user; for root, who writes
// read-only files anyway, also marked immutable where the file system and the
// process's rights allow it. The mark is taken off again at the end.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) : path_(path) {
        chmod(path.c_str(), 0444);
        if (geteuid() != 0) {
            readOnly_ = true;
            return;
        }
        const int fd = open(path.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            readOnly_ = immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) close(fd);
    }
    ~ReadOnlyFile() {
        if (!immutable_) return;
        const int fd = open(path_.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool ReadOnly() const { return readOnly_; }

private:
    std::string path_;
    bool readOnly_ = false, immutable_ = false;
};

TEST_F(Profiles, AFileThatCannotBeWrittenIsReportedAndKept) {
    // A read-only file, a folder standing where the file should be, and a
    // folder that is gone.
    WriteFile(path_, "[UserProfInfo]\r\nUPI0=GSM\r\n");
    ReadOnlyFile readOnly(path_);
    std::filesystem::create_directories(dir_ / "folder.fpf");
    std::vector<std::string> targets = {dir_ / "folder.fpf", dir_ / "gone/p.fpf"};
    if (readOnly.ReadOnly()) targets.push_back(path_);
    for (const std::string& target : targets) {
        try {
            SaveProfile(target, Criteria({{1, "x"}}));
            ADD_FAILURE() << "no error for " << target;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + target);
        }
    }
    EXPECT_EQ(ReadFile(path_), "[UserProfInfo]\r\nUPI0=GSM\r\n");
}

}  // namespace
}  // namespace silvar::search

namespace silvar::search {
namespace {

// The sample profiles of the demo folder find models of the demo catalog,
// through the query the search runs (on copies: the tables are copied, the
// profiles only read).
TEST(SampleProfiles, EachFindsModelsOfTheDemoCatalog) {
    TempDir dir;
    std::filesystem::copy(std::string(SILVAR_DEMO_DIR) + "/system", dir.path());
    db::Database database;
    database.AddParam("PATH=" + dir.path());
    db::Query query;
    query.SetDatabase(&database);
    int profiles = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SILVAR_DEMO_DIR) + "/userprofile")) {
        if (entry.path().extension() != ".fpf") continue;
        ++profiles;
        const auto criteria = SearchCriteria(LoadProfile(entry.path().string(), 67));
        ASSERT_FALSE(criteria.empty()) << entry.path();
        const SearchSql sql = BuildSearchSql(criteria);
        query.Close();
        query.SetSql(sql.sql, sql.params);
        query.Open();
        EXPECT_GT(query.RecordCount(), 0) << entry.path();
    }
    EXPECT_EQ(profiles, 3);
}

}  // namespace
}  // namespace silvar::search
