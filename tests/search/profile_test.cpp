// Search profiles on real files: the layout written, the reader's rules, the
// two mended saves (a save leaves exactly the current criteria, also when
// none is set), other content kept, and a file that cannot be written.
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
