// The update frame in the main window against a real FTP server on
// 127.0.0.1: opening and closing, the start/abort button's states under real
// mouse events, the log and the gauge during and after a run, the message
// boxes the user sees, abort, and the settings dialog. The password comes from
// the environment, so the desktop keyring is never touched.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "platform/dataset.h"
#include "platform/registry.h"
#include "support/program_window.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "update/UpLinkFrame.h"
#include "update/UpdateSettingsDialog.h"
#include "update/ftp_servers.h"
#include "update/update_run.h"

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::FtpServer;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

const QString kInitialLine = QStringLiteral("OnLine UpLink Function Version 0.5.0.x");
// TLS "try" (the default) against the test server, which has no TLS.
const QString kPlain = QString::fromUtf8(
    "Сервер не поддерживает шифрование (TLS): имя пользователя и пароль будут переданы "
    "открытым текстом.");

class UpLinkFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"system", "main/img", "userprofile"})
            fs::create_directories(program_ + "/" + d);
        db::CreateTableFile(program_ + "/system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(program_ + "/system/pars.db", catalog::ParsTableDdl());
        WriteFile(program_ + "/main/index.htm", "<html><body>start</body></html>");
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        setenv("SILVAR_UPDATE_PASSWORD", "secret", 1);
        oldDir_ = fs::current_path();
        fs::current_path(program_);
        SetMessageAnswerer([this](const DialogMessage& m) { messages_.push_back(m); });
        form_ = silvar::testing::MakeProgramWindow();
        form_->show();
    }

    void TearDown() override {
        silvar::testing::EndProgramWindow(form_);
        SetMessageAnswerer(nullptr);
        fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
        unsetenv("SILVAR_UPDATE_PASSWORD");
    }

    bool StartServer(std::vector<std::string> extra = {}) {
        if (std::string why = FtpServer::MissingReason(); !why.empty()) {
            std::cout << "[  SKIPPED ] no FTP server: " << why << "\n";
            return false;
        }
        extra.insert(extra.end(), {"--password", "secret"});
        fs::create_directories(serverRoot_);
        server_ = std::make_unique<FtpServer>(serverRoot_, extra);
        update::UpdateSettings s;
        s.host = "127.0.0.1";
        s.port = server_->port();
        s.timeoutSeconds = 3;
        Registry registry;
        update::WriteUpdateSettings(registry, s);
        return true;
    }
    void Serve(const std::string& path, const std::string& content) {
        const std::string full = serverRoot_ + "/update/" + path;
        fs::create_directories(fs::path(full).parent_path());
        WriteFile(full, content);
    }

    TUpLinkFrame* Open() {
        QTest::mouseClick(form_->Image4, Qt::LeftButton);
        return qobject_cast<TUpLinkFrame*>(form_->UpLinkFrame.data());
    }
    static void Click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(w, b, {}, {10, 10});
        QTest::mouseRelease(w, b, {}, {10, 10});
    }
    static bool WaitFor(QSignalSpy& spy, int count = 1) {
        QElapsedTimer t;
        t.start();
        while (spy.count() < count && t.elapsed() < 30000) spy.wait(200);
        return spy.count() >= count;
    }
    template <class F>
    static bool WaitUntil(F done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000) QTest::qWait(10);
        return done();
    }
    static QStringList Texts(TUpLinkFrame* f) {
        QStringList out;
        for (const QString& l : f->Memo1->toPlainText().split('\n'))
            out << (l.size() > 11 && l.mid(8, 3) == " | " ? l.mid(11) : "[raw] " + l);
        return out;
    }
    int Logins() {
        int n = 0;
        for (const std::string& c : server_->Commands()) n += c.rfind("USER ", 0) == 0;
        return n;
    }

    TempDir dir_;
    std::string program_ = dir_ / "program";
    std::string serverRoot_ = dir_ / "server";
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<FtpServer> server_;
    std::vector<DialogMessage> messages_;
};

TEST_F(UpLinkFrameTest, OpensInPlaceOfTheBrowserAndClosesBackToIt) {
    TUpLinkFrame* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(form_->MainFrame1->isVisible());
    EXPECT_FALSE(form_->Image4->isEnabled());
    EXPECT_FALSE(form_->TreeView1->isEnabled());
    EXPECT_FALSE(form_->N1->isEnabled());
    EXPECT_EQ(f->Memo1->toPlainText(), kInitialLine);
    EXPECT_TRUE(f->Memo1->isReadOnly());
    EXPECT_EQ(f->CGauge1->value(), 0);
    EXPECT_EQ(f->CGauge1->text(), "0%");
    EXPECT_EQ(f->CGauge1->height(), 20);
    EXPECT_EQ(f->Panel2->height(), 35);
    EXPECT_EQ(f->Image3->FaceIndex(), 0);
    EXPECT_EQ(f->Image3->Tag, 0);
    EXPECT_EQ(f->Image2->FaceIndex(), 4);
    // The two buttons stand at the right edge, the cancel button last.
    EXPECT_EQ(f->Image2->geometry().right(), f->Panel2->width() - 1);
    EXPECT_EQ(f->Image3->geometry().right() + 1, f->Image2->x());
    for (QWidget* w : std::initializer_list<QWidget*>{f->Image2, f->Image3, f->Memo1, f->CGauge1})
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();

    QTest::mousePress(f->Image2, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(f->Image2->FaceIndex(), 5);
    QTest::mouseRelease(f->Image2, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(f->Image2->FaceIndex(), 4);
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(form_->MainFrame1->isVisible());
    EXPECT_TRUE(form_->Image4->isEnabled());
    EXPECT_TRUE(form_->TreeView1->isEnabled());
    EXPECT_TRUE(form_->N1->isEnabled());  // the search panel was never opened

    // The same frame again, with its state.
    f->Image3->Tag = 1;
    f->Image3->DrawFace(f->ImageList1, 2);
    EXPECT_EQ(Open(), f);
    EXPECT_EQ(f->Image3->FaceIndex(), 2);
    EXPECT_EQ(f->Memo1->toPlainText(), kInitialLine);
}

TEST_F(UpLinkFrameTest, RunWithoutUpdateThenTheButtonsStates) {
    fs::create_directories(serverRoot_ + "/update/update7");
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    QSignalSpy finished(f, &TUpLinkFrame::RunFinished);
    // The right button starts a run as the left one does.
    QTest::mousePress(f->Image3, Qt::RightButton, {}, {5, 5});
    EXPECT_EQ(f->Image3->FaceIndex(), 1);
    QTest::mouseRelease(f->Image3, Qt::RightButton, {}, {5, 5});
    EXPECT_EQ(f->Image3->FaceIndex(), 2);
    ASSERT_TRUE(WaitFor(finished));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, QString::fromUtf8("Система обновления"));
    EXPECT_EQ(messages_[0].text,
              QString::fromUtf8("Обновление не требуется. Вы распологаете самой последней "
                                "версией БД!"));
    EXPECT_EQ(messages_[0].icon, MsgIcon::Information);
    EXPECT_EQ(Texts(f), QStringList({"Подключение к серверу...", kPlain, "Успешно!",
                                     "Поиск обновления...", "Обновление не требуется!",
                                     "Соединение разорвано!"}));
    // The run has ended: the button shows "Начать..." again, and the first
    // click starts the next run.
    EXPECT_EQ(f->Image3->FaceIndex(), 0);
    EXPECT_EQ(f->Image3->Tag, 0);
    EXPECT_FALSE(f->Running());
    EXPECT_EQ(Logins(), 1);
    Click(f->Image3);
    EXPECT_EQ(f->Image3->FaceIndex(), 2);
    EXPECT_TRUE(f->Running());
    ASSERT_TRUE(WaitFor(finished, 2));
    EXPECT_EQ(Logins(), 2);
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(f->Image3->FaceIndex(), 0);
}

TEST_F(UpLinkFrameTest, CompleteRunShowsTheInformationAndFillsTheGauge) {
    Serve("update1/update.txt", W("Обновление каталога\r\nСорок новых моделей"));
    Serve("update1/update.db", std::string(300000, 'd'));
    Serve("update1/update.mb", "mb");
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    QSignalSpy finished(f, &TUpLinkFrame::RunFinished);
    Click(f->Image3);
    ASSERT_TRUE(WaitFor(finished));
    EXPECT_TRUE(messages_.empty());
    // The served update.db is no table: the install refuses it, naming the file.
    QStringList texts = Texts(f);
    ASSERT_EQ(texts.size(), 8);
    EXPECT_TRUE(texts[6].startsWith("Обновление не установлено: ")) << texts[6].toStdString();
    EXPECT_TRUE(texts[6].contains("update.db")) << texts[6].toStdString();
    texts.removeAt(6);
    EXPECT_EQ(texts, QStringList({"[raw] Обновление каталога", "[raw] Сорок новых моделей",
                                  "[raw] >", "Закачка обновления...", "Успешно!",
                                  "Установка обновления...", "Соединение разорвано!"}));
    EXPECT_EQ(f->CGauge1->value(), 100);
    EXPECT_EQ(f->Image3->FaceIndex(), 0);  // ready for the next run
    EXPECT_EQ(silvar::testing::ReadFile(program_ + "/update/update.db"), std::string(300000, 'd'));
}

TEST_F(UpLinkFrameTest, WindowStaysLiveASecondStartStartsNothingAndAbortLeavesNoHalfFile) {
    Serve("update1/update.db", std::string(3'000'000, 'd'));
    Serve("update1/update.mb", "mb");
    if (!StartServer({"--throttle", "300000"})) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    QSignalSpy finished(f, &TUpLinkFrame::RunFinished);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    Click(f->Image3);
    // The gauge moves while the window keeps handling its events.
    ASSERT_TRUE(WaitUntil([&] { return f->CGauge1->value() > 0 && f->CGauge1->value() < 100; }));
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(f->Running());
    // "Прервать" aborts; the click right after it asks for a start while the
    // run is still ending, which starts nothing.
    Click(f->Image3);
    EXPECT_EQ(f->Image3->Tag, 0);
    Click(f->Image3);
    EXPECT_EQ(f->Image3->FaceIndex(), 2);
    ASSERT_TRUE(WaitFor(finished));
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(f->Image3->FaceIndex(), 0);
    EXPECT_EQ(Logins(), 1);
    const QStringList texts = Texts(f);
    EXPECT_EQ(texts.first(), QString::fromUtf8("Подключение к серверу..."));
    EXPECT_EQ(texts.mid(texts.size() - 2),
              QStringList({"Соединение разорвано!", "Обновление прервано!"}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(fs::exists(program_ + "/update/update.db"));
    for (const auto& e : fs::directory_iterator(program_ + "/update"))
        ADD_FAILURE() << "left in the staging folder: " << e.path();
}

TEST_F(UpLinkFrameTest, RefusedLoginGoesToTheErrorDisplayWithoutThePassword) {
    setenv("SILVAR_UPDATE_PASSWORD", "wrong-pass", 1);
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    QSignalSpy finished(f, &TUpLinkFrame::RunFinished);
    Click(f->Image3);
    ASSERT_TRUE(WaitFor(finished));
    EXPECT_EQ(Texts(f),
              QStringList({"Подключение к серверу...", kPlain, "Соединение разорвано!"}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, MsgIcon::Error);
    EXPECT_EQ(f->Image3->FaceIndex(), 0);  // a failed run too
    EXPECT_TRUE(messages_[0].text.contains(QString::fromUtf8("отклонил пользователя")))
        << messages_[0].text.toStdString();
    EXPECT_FALSE(messages_[0].text.contains("wrong-pass"));
    EXPECT_FALSE(f->Memo1->toPlainText().contains("wrong-pass"));
}

TEST_F(UpLinkFrameTest, ClosingTheWindowDuringARunEndsIt) {
    Serve("update1/update.db", std::string(3'000'000, 'd'));
    Serve("update1/update.mb", "mb");
    if (!StartServer({"--throttle", "300000"})) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    Click(f->Image3);
    ASSERT_TRUE(WaitUntil([&] { return f->CGauge1->value() > 0; }));
    form_->close();
    form_.reset();
    EXPECT_FALSE(fs::exists(program_ + "/update/update.db"));
    for (const auto& e : fs::directory_iterator(program_ + "/update"))
        ADD_FAILURE() << "left in the staging folder: " << e.path();
}

TEST_F(UpLinkFrameTest, SettingsDialogStoresTheConnectionValues) {
    TUpLinkFrame* f = Open();
    ASSERT_NE(f->SettingsButton, nullptr);
    TUpdateSettingsDialog dialog(form_.get());
    EXPECT_EQ(dialog.HostEdit->text(), "update.invalid");
    EXPECT_EQ(dialog.PortEdit->value(), 21);
    // The password comes from the environment here; the keyring is left alone.
    EXPECT_FALSE(dialog.PasswordEdit->isEnabled());
    EXPECT_EQ(dialog.PasswordEdit->echoMode(), QLineEdit::Password);

    dialog.HostEdit->setText("ftp.example.com/../x");
    EXPECT_FALSE(dialog.Store());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains("ftp.example.com/../x"));

    dialog.HostEdit->setText(" 127.0.0.1 ");
    dialog.PortEdit->setValue(2121);
    dialog.UserEdit->setText("velmora-upd");
    dialog.TlsBox->setCurrentIndex(2);
    EXPECT_TRUE(dialog.Store());
    const update::UpdateSettings s = update::ReadUpdateSettings(Registry());
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 2121);
    EXPECT_EQ(s.user, "velmora-upd");
    EXPECT_EQ(s.tls, FtpTls::Off);
    EXPECT_EQ(Registry().ReadString(Registry::kLocalMachine, program::kUpdateKey, "UpdatePort"),
              "2121");
}

}  // namespace
}  // namespace silvar::ui
