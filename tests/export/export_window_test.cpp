// The export from the running main window: "Экспорт в MS Word..." on a shown
// model gives that model's card, and the office's quit runs the window's
// WordApplication1Quit.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/DataModule.h"
#include "app/MainForm.h"
#include "catalog/memo.h"
#include "catalog/model_tree.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "export/WordExport.h"
#include "export/office_fixture.h"
#include "export/office_probe.h"
#include "platform/dataset.h"
#include "support/program_window.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"

using namespace silvar;
using namespace silvar::testing;
using namespace silvar::ui;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 120000;  // a bound for a stuck office, never a speed check

class ExportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = OfficeMissing(); !why.empty()) GTEST_SKIP() << why;
        for (const char* d : {"system", "main/img", "userprofile"})
            fs::create_directories(dir_ / d);
        db::CreateTableFile(dir_ / "system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(dir_ / "system/pars.db", catalog::ParsTableDdl());
        {
            db::Database database;
            database.AddParam("PATH=" + dir_.path() + "/system/");
            database.Connect();
            catalog::WriteParsRows(database);
            db::Table tel;
            tel.SetDatabase(&database);
            tel.SetTableName("phones.db");
            tel.Open();
            for (const char* model : {"3310", "8210"}) {
                tel.Insert();
                tel.SetFieldText(catalog::kFirm, "Nokia");
                tel.SetFieldText(catalog::kModel, model);
                std::vector<std::string> values(catalog::kParamCount);
                values[0] = std::string("GSM ") + model;
                values[4] = "113&#215;48";
                tel.SetFieldText(catalog::kParams,
                                 catalog::WriteParamsMemo(catalog::kParamCount, values));
                tel.Post();
            }
        }
        WriteFile(dir_ / "main/index.htm", "<html><body>start</body></html>");
        WriteFile(dir_ / "main/template.htm", "<html><body>phonename</body></html>");
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        // The window's export takes its office from the environment.
        const auto s = sandbox_.Settings();
        setenv("SILVAR_OFFICE_PIPE", s.pipeName.c_str(), 1);
        setenv("SILVAR_OFFICE_PROFILE", s.profileDir.c_str(), 1);
        setenv("SILVAR_OFFICE_PROFILE_TEMPLATE", s.profileTemplate.c_str(), 1);
        setenv("SILVAR_OFFICE_CACHE", s.cacheDir.c_str(), 1);
        setenv("SILVAR_OFFICE_HEADLESS", "1", 1);
        oldDir_ = fs::current_path();
        fs::current_path(dir_.path());
        SetMessageAnswerer(
            [this](const DialogMessage& m) { messages_.push_back(m.text.toStdString()); });
        form_ = silvar::testing::MakeProgramWindow();
    }

    void TearDown() override {
        silvar::testing::EndProgramWindow(form_);
        SetMessageAnswerer(nullptr);
        if (!oldDir_.empty()) fs::current_path(oldDir_);
        for (const char* v :
             {"SILVAR_REGISTRY_FILE", "SILVAR_OFFICE_PIPE", "SILVAR_OFFICE_PROFILE",
              "SILVAR_OFFICE_PROFILE_TEMPLATE", "SILVAR_OFFICE_CACHE", "SILVAR_OFFICE_HEADLESS"})
            unsetenv(v);
    }

    TempDir dir_;
    OfficeSandbox sandbox_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::vector<std::string> messages_;
};

TEST_F(ExportWindowTest, TheShownModelsCardAndTheQuitHandler) {
    TMainForm& f = *form_;
    ASSERT_TRUE(catalog::LocateModel(DM->Tel, "Nokia", "8210"));
    f.ShowModelPage();
    // The export the handler makes on first use, watched from the start.
    TWordExport& exporter = TWordExport::Of(&f);
    QSignalSpy done(&exporter, &TWordExport::ExportFinished);
    QSignalSpy quit(&exporter, &TWordExport::QuitFinished);
    f.MSWord1->trigger();
    ASSERT_TRUE(done.wait(kWaitMs));
    sandbox_.Track(exporter.WordApplication1.OfficePid());
    ASSERT_TRUE(done.takeFirst().at(0).toBool()) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(&TWordExport::Of(&f), &exporter) << "one export for the window";

    {
        OfficeProbe probe(exporter.WordApplication1.Settings().programDir,
                          sandbox_.Settings().pipeName);
        auto docs = probe.Documents();
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0].title, "Nokia 8210");
        ASSERT_EQ(docs[0].tables.size(), 2u);
        const ProbeTable& grid = docs[0].tables[1];
        EXPECT_EQ(grid.cells[1][1], "8210");
        EXPECT_EQ(grid.cells[2][1], "GSM 8210");
        EXPECT_EQ(grid.cells[0][3], "113×48");
        probe.TerminateOffice();
    }
    ASSERT_TRUE(quit.wait(kWaitMs)) << "the office's quit runs WordApplication1Quit";
    EXPECT_FALSE(exporter.WordApplication1.Connected());
    EXPECT_TRUE(messages_.empty()) << messages_[0];
}

// With "Поверх всех окон" on, the window steps back from on top when the
// card is shown, so the card's window is not hidden behind it; it is on
// top again once the user has been elsewhere and comes back to it.
TEST_F(ExportWindowTest, AWindowOnTopStepsBackForTheCardAndReturnsWhenTheUserComesBack) {
    TMainForm& f = *form_;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.N3->setChecked(true);
    f.N3Click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    auto onTop = [&] {
        return f.windowHandle() && f.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    ASSERT_TRUE(onTop());
    ASSERT_TRUE(catalog::LocateModel(DM->Tel, "Nokia", "3310"));
    f.ShowModelPage();
    TWordExport& exporter = TWordExport::Of(&f);
    QSignalSpy done(&exporter, &TWordExport::ExportFinished);
    f.MSWord1->trigger();
    ASSERT_TRUE(done.wait(kWaitMs));
    sandbox_.Track(exporter.WordApplication1.OfficePid());
    ASSERT_TRUE(done.takeFirst().at(0).toBool()) << (messages_.empty() ? "" : messages_[0]);
    QApplication::processEvents();
    EXPECT_FALSE(onTop()) << "the window steps back behind the card";
    EXPECT_TRUE(f.N3->isChecked()) << "the user's choice stays";

    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&f, &deactivate);
    QApplication::sendEvent(&f, &activate);
    EXPECT_TRUE(onTop()) << "on top again once the user comes back";
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
