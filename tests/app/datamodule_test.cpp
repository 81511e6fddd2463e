// TDM: the connection's settings, both tables open at creation, the model
// count in the status line on every open of Tel, and the editor's fields
// cleared before an insert.
#include "app/DataModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/Application.h"
#include "app/MainForm.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::TempDir;

// Creates a TDM over two newly made, empty tables in a temporary folder and checks its connection,
// its status text and its failure. SetUp moves the working directory there before the form is
// built, because the expected PATH is made from the form's ProgramFolder. It also publishes the
// form through the global MainForm, and the status line is read back through that same form. A
// test calls Create itself, so it can change the folder between the set-up and the creation.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "system");
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_ / "system/pars.db", catalog::ParsTableDdl());
        oldDir_ = fs::current_path();
        fs::current_path(dir_.path());
        form_ = std::make_unique<TMainForm>();
        MainForm = form_.get();
    }
    // The data module goes before the form it was built on, and each global is cleared right after
    // its object, so neither is left pointing at a destroyed one.
    void TearDown() override {
        dm_.reset();
        DM = nullptr;
        form_.reset();
        MainForm = nullptr;
        fs::current_path(oldDir_);
    }
    // If the constructor throws, the assignment to dm_ is not reached, so dm_ stays empty and
    // TearDown still runs normally.
    TDM& Create() {
        dm_ = std::make_unique<TDM>(*form_);
        DM = dm_.get();
        return *dm_;
    }

    TempDir dir_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TDM> dm_;
};

TEST_F(DataModuleTest, ConnectsToTheSystemFolderAndOpensBothTables) {
    TDM& dm = Create();
    EXPECT_EQ(dm.Database1.Params(),
              (std::vector<std::string>{"PATH=" + form_->ProgramFolder + "/system/",
                                        "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}));
    EXPECT_EQ(dm.Database1.DatabaseName(), "phonebd3");
    EXPECT_TRUE(dm.Database1.Connected());
    EXPECT_TRUE(dm.Tel.Active());
    EXPECT_TRUE(dm.Pars.Active());
    EXPECT_EQ(dm.Tel.TableName(), "phones.db");
    EXPECT_EQ(dm.Pars.TableName(), "pars.db");
    EXPECT_EQ(dm.TelDataSource.DataSet, &dm.Tel);
    EXPECT_EQ(dm.ParsDataSource.DataSet, &dm.Pars);
    EXPECT_EQ(form_->StatusText(), FromCp1251(program::ModelCountText(0)));
}

TEST_F(DataModuleTest, EveryOpenOfTelWritesTheCountAndAnInsertClearsTheEditorFields) {
    TDM& dm = Create();
    int cleared = 0;
    dm.ClearParamFields = [&] { ++cleared; };
    for (const char* model : {"3310", "8210", "C35"}) {
        dm.Tel.Insert();
        dm.Tel.SetFieldText(catalog::kModel, model);
        dm.Tel.Post();
    }
    EXPECT_EQ(cleared, 3);
    EXPECT_EQ(form_->StatusText(), FromCp1251(program::ModelCountText(0)));  // no open yet
    // Posting three records left the text at 0; closing and opening Tel again is what brings it to
    // 3.
    dm.Tel.Close();
    dm.Tel.Open();
    EXPECT_EQ(form_->StatusText(), FromCp1251(program::ModelCountText(3)));
    EXPECT_TRUE(form_->StatusText().endsWith(QString::fromUtf8("  ::  Всего моделей - 3")));
}

TEST_F(DataModuleTest, AMissingTableStopsTheCreationWithTheEnginesText) {
    // Removed after SetUp and before Create, so phones.db is still found and pars.db is the table
    // that fails.
    fs::remove(dir_ / "system/pars.db");
    try {
        Create();
        FAIL() << "no exception";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("pars.db"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace silvar::ui
