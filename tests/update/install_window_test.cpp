// An update made by the publisher's catalog_builder --make-update from the
// difference of two catalogs, served by a real FTP server on 127.0.0.1,
// fetched and installed in the running main window: the log's counts, the
// tree, the model page and the search index show the new and the changed
// model; "Отменить последнее обновление" brings the old catalog back byte for
// byte and the tree with it, and is disabled when nothing is left to undo.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_builder.h"
#include "platform/registry.h"
#include "platform/sql_file.h"
#include "search/search_index.h"
#include "support/program_window.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "update/UpLinkFrame.h"
#include "update/ftp_servers.h"
#include "update/update_run.h"

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::FtpServer;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

std::vector<std::string> Values(const std::string& first) {
    std::vector<std::string> v(catalog::kParamCount);
    v[0] = first;
    return v;
}

// The catalog file's bytes but for the engine's counters in its header (the
// change counter, bytes 24..27, the schema cookie, 40..43, which a restore
// moves on so that open connections read the schema again, and 92..99),
// which every write moves on.
std::string CatalogBytes(const std::string& path) {
    std::string b = ReadFile(path);
    if (b.size() >= 100) {
        b.replace(24, 4, 4, '\0');
        b.replace(40, 4, 4, '\0');
        b.replace(92, 8, 8, '\0');
    }
    return b;
}

class InstallWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program_ + "/main/img");
        fs::create_directories(program_ + "/userprofile");
        for (const char* f : {"template.htm", "index.htm", "phone.inc", "report.htm", "silvar.css"})
            fs::copy_file(std::string(SILVAR_SOURCE_DIR) + "/data/main/" + f,
                          program_ + "/main/" + f);
        catalog_builder::WriteCatalogTables({{"Nokia", "3310", Values("GSM 900"), ""},
                                             {"Nokia", "6610", Values("GSM 900/1800"), ""},
                                             {W("Сименс"), "C55", Values("GSM 900"), ""}},
                                            program_ + "/system");
        catalog_builder::WriteCatalogTables({{"Nokia", "3310", Values("GSM 900"), ""},
                                             {"Nokia", "6610", Values("GSM 900/1800/1900"), ""},
                                             {W("Сименс"), "C55", Values("GSM 900"), ""},
                                             {W("Сименс"), "SX1", Values(W("Триdiапазон")), ""}},
                                            dir_ / "new/system");
        oldCatalog_ = CatalogBytes(Phones());
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        setenv("SILVAR_UPDATE_PASSWORD", "secret", 1);
        oldDir_ = fs::current_path();
        fs::current_path(program_);
        SetMessageAnswerer([this](const DialogMessage& m) { messages_.push_back(m); });
        SetQuestionAnswerer([this](const DialogQuestion&) {
            ++questions_;
            return QuestionAnswer::Yes;
        });
        form_ = silvar::testing::MakeProgramWindow();
        form_->show();
    }
    void TearDown() override {
        silvar::testing::EndProgramWindow(form_);
        SetMessageAnswerer(nullptr);
        SetQuestionAnswerer(nullptr);
        fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
        unsetenv("SILVAR_UPDATE_PASSWORD");
    }
    std::string Phones() const { return program_ + "/system/phones.db"; }

    // The publisher's side, through the real tool.
    void Publish() {
        fs::create_directories(dir_ / "publish/main");
        WriteFile(dir_ / "publish/main/index.htm", "<html><body>new start</body></html>");
        const std::string cmd = std::string(SILVAR_CATALOG_BUILDER) + " --make-update '" +
                                serverRoot_ + "/update/update1' --diff '" + program_ +
                                "/system' '" + (dir_ / "new/system") + "' --main '" +
                                (dir_ / "publish/main") + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    bool StartServer() {
        if (std::string why = FtpServer::MissingReason(); !why.empty()) {
            std::cout << "[  SKIPPED ] no FTP server: " << why << "\n";
            return false;
        }
        server_ = std::make_unique<FtpServer>(serverRoot_,
                                              std::vector<std::string>{"--password", "secret"});
        update::UpdateSettings s;
        s.host = "127.0.0.1";
        s.port = server_->port();
        s.timeoutSeconds = 5;
        Registry registry;
        update::WriteUpdateSettings(registry, s);
        return true;
    }
    QStringList RunUpdate() {
        QTest::mouseClick(form_->Image4, Qt::LeftButton);
        auto* f = qobject_cast<TUpLinkFrame*>(form_->UpLinkFrame.data());
        QSignalSpy finished(f, &TUpLinkFrame::RunFinished);
        QTest::mousePress(f->Image3, Qt::LeftButton, {}, {10, 10});
        QTest::mouseRelease(f->Image3, Qt::LeftButton, {}, {10, 10});
        QElapsedTimer t;
        t.start();
        while (finished.count() < 1 && t.elapsed() < 30000) finished.wait(200);
        EXPECT_EQ(finished.count(), 1);
        QStringList out;
        for (const QString& l : f->Memo1->toPlainText().split('\n'))
            if (l.size() > 11 && l.mid(8, 3) == " | ") out << l.mid(11);
        // Back to the browser, as the user does; the next click starts anew.
        QTest::mousePress(f->Image3, Qt::LeftButton, {}, {10, 10});
        QTest::mouseRelease(f->Image3, Qt::LeftButton, {}, {10, 10});
        f->Image2Click();
        return out;
    }
    bool UndoEnabled() {
        emit form_->PopupMenu1->aboutToShow();
        return form_->UndoUpdate1->isEnabled();
    }

    TempDir dir_;
    std::string program_ = dir_ / "program";
    std::string serverRoot_ = dir_ / "server";
    std::string oldCatalog_;
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<FtpServer> server_;
    std::vector<DialogMessage> messages_;
    int questions_ = 0;
};

TEST_F(InstallWindowTest, PublishedUpdateIsFetchedInstalledShownAndUndone) {
    Publish();
    if (!StartServer()) GTEST_SKIP();
    EXPECT_FALSE(UndoEnabled());
    // The changed model's page is open while the update comes in.
    form_->TreeView1->expandAll();
    const QModelIndex shown = form_->TreeModel->FindModel("Nokia", "6610");
    ASSERT_TRUE(shown.isValid());
    form_->TreeView1->setCurrentIndex(shown);
    form_->TreeView1MouseUp(Qt::LeftButton);
    EXPECT_NE(ReadFile(form_->TempPagePath).find("GSM 900/1800<"), std::string::npos);

    const QStringList log = RunUpdate();
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.mid(log.size() - 5),
              QStringList({"Установка обновления...", "Добавлено моделей: 1", "Изменено моделей: 1",
                           "Заменено файлов: 1", "Соединение разорвано!"}))
        << log.join('\n').toStdString();
    EXPECT_TRUE(messages_.empty());

    // The tree, the status line, the page and the search index.
    EXPECT_TRUE(form_->TreeModel->FindModel(W("Сименс"), "SX1").isValid());
    EXPECT_EQ(DM->Tel.RecordCount(), 4);
    EXPECT_TRUE(form_->StatusText().endsWith(" - 4")) << form_->StatusText().toStdString();
    EXPECT_NE(ReadFile(form_->TempPagePath).find("GSM 900/1800/1900"), std::string::npos)
        << "the page shown is rendered again from the changed record";
    EXPECT_EQ(ReadFile(program_ + "/main/index.htm"), "<html><body>new start</body></html>");
    {
        auto index =
            search::SearchIndex::Load(program_ + "/system/" + std::string(search::kIndexFile),
                                      Phones(), DM->Tel, catalog::kParamCount);
        ASSERT_TRUE(index) << "the index beside the catalog describes the new file";
        auto found = index->Find({{0, W("Триdiапазон")}});
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(index->Model((*found)[0]), "SX1");
        found = index->Find({{0, "GSM 900/1800/1900"}});
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(index->Model((*found)[0]), "6610");
    }
    // A click on the new model shows its page.
    form_->TreeView1->expandAll();
    const QModelIndex added = form_->TreeModel->FindModel(W("Сименс"), "SX1");
    form_->TreeView1->setCurrentIndex(added);
    form_->TreeView1MouseUp(Qt::LeftButton);
    EXPECT_NE(ReadFile(form_->TempPagePath).find(W("Триdiапазон")), std::string::npos);

    // The same update again changes nothing and says so.
    const QStringList again = RunUpdate();
    EXPECT_TRUE(again.contains("Обновление уже установлено: каталог и файлы не изменились."))
        << again.join('\n').toStdString();

    // Undo, after the question.
    ASSERT_TRUE(UndoEnabled());
    form_->UndoUpdate1->trigger();
    EXPECT_EQ(questions_, 1);
    {
        const std::string now = CatalogBytes(Phones());
        size_t at = 0;
        while (at < now.size() && at < oldCatalog_.size() && now[at] == oldCatalog_[at]) ++at;
        EXPECT_TRUE(now == oldCatalog_)
            << "the old catalog byte for byte; sizes " << now.size() << " and "
            << oldCatalog_.size() << ", first difference at " << at;
    }
    EXPECT_EQ(db::SqlFile(Phones()).IntegrityCheck(), "ok");
    EXPECT_FALSE(form_->TreeModel->FindModel(W("Сименс"), "SX1").isValid());
    EXPECT_EQ(DM->Tel.RecordCount(), 3);
    EXPECT_EQ(ReadFile(program_ + "/main/index.htm"),
              ReadFile(std::string(SILVAR_SOURCE_DIR) + "/data/main/index.htm"));
    EXPECT_FALSE(UndoEnabled());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.startsWith("Последнее обновление отменено"));
}

TEST_F(InstallWindowTest, UndoAnsweredNoChangesNothing) {
    Publish();
    if (!StartServer()) GTEST_SKIP();
    RunUpdate();
    const std::string installed = ReadFile(Phones());
    SetQuestionAnswerer([](const DialogQuestion&) { return QuestionAnswer::No; });
    ASSERT_TRUE(UndoEnabled());
    form_->UndoUpdate1->trigger();
    EXPECT_EQ(ReadFile(Phones()), installed);
    EXPECT_TRUE(UndoEnabled());
}

}  // namespace
}  // namespace silvar::ui
