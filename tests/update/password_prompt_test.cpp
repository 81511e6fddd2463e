// The update password on a desktop without a keyring: the test process gets
// a D-Bus session bus of its own that offers no secret service, so QtKeychain
// fails as it does there, and SILVAR_UPDATE_PASSWORD is unset. A start then
// asks for the password through the dialogs seam and logs in to a real FTP
// server with it; cancel starts nothing; the password is kept in memory for
// the rest of the program's run, also when the settings dialog cannot store
// it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/DataModule.h"
#include "app/MainForm.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/registry.h"
#include "support/program_window.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "update/UpLinkFrame.h"
#include "update/UpdatePassword.h"
#include "update/UpdateSettingsDialog.h"
#include "update/ftp_servers.h"
#include "update/update_run.h"

namespace silvar::ui {
namespace {

namespace fs = std::filesystem;
using silvar::testing::FtpServer;
using silvar::testing::TempDir;

// ---- a session bus without a secret service, set up before main() so that
// nothing in the process has met another bus yet.
std::string& BusProblem() {
    static std::string why;
    return why;
}
pid_t busPid = -1;
std::string busFolder;

bool StartPrivateBus() {
    unsetenv("SILVAR_UPDATE_PASSWORD");
    char folder[] = "/tmp/silvar-bus-XXXXXX";
    if (!mkdtemp(folder)) return false;
    busFolder = folder;
    const std::string config = std::string(folder) + "/session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    // No service folders: nothing can be started on demand, a secret service
    // least of all.
    const std::string command =
        "dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1";
    FILE* out = popen(command.c_str(), "r");
    char address[512] = {}, pid[64] = {};
    const bool read = out && fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
    if (out) pclose(out);
    if (!read) {
        std::error_code ignored;
        fs::remove_all(busFolder, ignored);
        BusProblem() = "dbus-daemon could not be started";
        return false;
    }
    std::string a(address);
    while (!a.empty() && (a.back() == '\n' || a.back() == '\r')) a.pop_back();
    setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);
    busPid = static_cast<pid_t>(std::atoi(pid));
    std::atexit([] {
        if (busPid > 0) kill(busPid, SIGTERM);
        std::error_code ignored;
        fs::remove_all(busFolder, ignored);
    });
    return true;
}
const bool privateBus = StartPrivateBus();

// The names on the test's bus, as dbus-send prints them; empty when the bus
// does not answer.
std::string BusNames() {
    FILE* out = popen(
        "dbus-send --session --print-reply --reply-timeout=5000 --dest=org.freedesktop.DBus "
        "/org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>&1",
        "r");
    std::string text;
    char buffer[4096];
    while (out && fgets(buffer, sizeof buffer, out)) text += buffer;
    if (out && pclose(out) != 0) return {};
    return text;
}

const QString kCancelled =
    QString::fromUtf8("Обновление не начато: пароль сервера обновлений не введён.");

class PasswordPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateBus) GTEST_SKIP() << BusProblem();
        ASSERT_FALSE(UpdatePasswordFromEnvironment());
        // A bus that answers and has no secret service on it.
        const std::string names = BusNames();
        ASSERT_NE(names.find("org.freedesktop.DBus"), std::string::npos) << names;
        ASSERT_EQ(names.find("org.freedesktop.secrets"), std::string::npos) << names;
        for (const char* d : {"system", "main/img", "userprofile"})
            fs::create_directories(program_ + "/" + d);
        db::CreateTableFile(program_ + "/system/phones.db", catalog::PhonesTableDdl());
        db::CreateTableFile(program_ + "/system/pars.db", catalog::ParsTableDdl());
        silvar::testing::WriteFile(program_ + "/main/index.htm", "<html><body>start</body></html>");
        fs::create_directories(serverRoot_ + "/update/update7");  // no update: a short run
        setenv("SILVAR_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        oldDir_ = fs::current_path();
        fs::current_path(program_);
        SetMessageAnswerer([this](const DialogMessage& m) { messages_.push_back(m); });
        SetPasswordAnswerer([this](const PasswordRequest& r) {
            requests_.push_back(r);
            return answer_;
        });
        form_ = silvar::testing::MakeProgramWindow();
        form_->show();
    }

    void TearDown() override {
        silvar::testing::EndProgramWindow(form_);
        SetMessageAnswerer(nullptr);
        SetPasswordAnswerer(nullptr);
        ForgetSessionUpdatePassword();
        if (!oldDir_.empty()) fs::current_path(oldDir_);
        unsetenv("SILVAR_REGISTRY_FILE");
    }

    bool StartServer() {
        if (std::string why = FtpServer::MissingReason(); !why.empty()) {
            std::cout << "[  SKIPPED ] no FTP server: " << why << "\n";
            return false;
        }
        server_ = std::make_unique<FtpServer>(
            serverRoot_, std::vector<std::string>{"--password", "typed-secret"});
        update::UpdateSettings s;
        s.host = "127.0.0.1";
        s.port = server_->port();
        s.timeoutSeconds = 3;
        Registry registry;
        update::WriteUpdateSettings(registry, s);
        return true;
    }

    TUpLinkFrame* Open() {
        QTest::mouseClick(form_->Image4, Qt::LeftButton);
        return qobject_cast<TUpLinkFrame*>(form_->UpLinkFrame.data());
    }
    // One start (one click: the button shows "Начать..." after a run) and its end.
    void Start(TUpLinkFrame* f) {
        QSignalSpy finished(f, &TUpLinkFrame::RunFinished);
        EXPECT_EQ(f->Image3->Tag, 0);
        QTest::mousePress(f->Image3, Qt::LeftButton, {}, {10, 10});
        QTest::mouseRelease(f->Image3, Qt::LeftButton, {}, {10, 10});
        QElapsedTimer t;
        t.start();
        while (finished.count() == 0 && t.elapsed() < 30000) finished.wait(200);
        ASSERT_EQ(finished.count(), 1);
    }
    static QStringList Texts(TUpLinkFrame* f) {
        QStringList out;
        for (const QString& l : f->Memo1->toPlainText().split('\n'))
            out << (l.size() > 11 && l.mid(8, 3) == " | " ? l.mid(11) : "[raw] " + l);
        return out;
    }
    int Logins() const {
        int n = 0;
        if (server_)
            for (const std::string& c : server_->Commands()) n += c.rfind("USER ", 0) == 0;
        return n;
    }
    void ExpectSecretNowhere(TUpLinkFrame* f, const QString& secret) {
        EXPECT_FALSE(f->Memo1->toPlainText().contains(secret));
        for (const DialogMessage& m : messages_) EXPECT_FALSE(m.text.contains(secret));
        for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
            if (e.is_regular_file()) {
                EXPECT_EQ(silvar::testing::ReadFile(e.path()).find(secret.toStdString()),
                          std::string::npos)
                    << e.path();
            }
    }

    TempDir dir_;
    std::string program_ = dir_ / "program";
    std::string serverRoot_ = dir_ / "server";
    fs::path oldDir_;
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<FtpServer> server_;
    std::vector<DialogMessage> messages_;
    std::vector<PasswordRequest> requests_;
    std::optional<QString> answer_;
};

// TLS "try" (the default) against the test server, which has no TLS.
const QString kPlain = QString::fromUtf8(
    "Сервер не поддерживает шифрование (TLS): имя пользователя и пароль будут переданы "
    "открытым текстом.");
const QStringList kNoUpdateRun = {"Подключение к серверу...", kPlain, "Успешно!",
                                  "Поиск обновления...", "Обновление не требуется!",
                                  "Соединение разорвано!"};

TEST_F(PasswordPromptTest, TypedPasswordLogsInAndIsNotAskedForAgain) {
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    answer_ = QStringLiteral("typed-secret");
    Start(f);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].caption, QString::fromUtf8("Пароль сервера обновлений"));
    EXPECT_TRUE(requests_[0].text.contains(QString::fromUtf8("Хранилище паролей недоступно")));
    EXPECT_TRUE(requests_[0].text.contains(QString::fromUtf8("до выхода из программы")));
    EXPECT_TRUE(requests_[0].text.contains(
        QString::fromUtf8("\"silvar-user\" на сервере обновлений 127.0.0.1:") +
        QString::number(server_->port())));
    EXPECT_EQ(Texts(f), kNoUpdateRun);
    EXPECT_EQ(Logins(), 1);
    ASSERT_EQ(messages_.size(), 1u);  // the "no update" box, no error
    EXPECT_EQ(messages_[0].icon, MsgIcon::Information);

    // The second start in the same run uses the kept password.
    answer_.reset();
    Start(f);
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_EQ(Texts(f), kNoUpdateRun);
    EXPECT_EQ(Logins(), 2);
    EXPECT_EQ(messages_.size(), 2u);
    ExpectSecretNowhere(f, "typed-secret");
}

TEST_F(PasswordPromptTest, CancelStartsNothingAndSaysSoInTheLog) {
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    Start(f);  // answer_ is empty: cancel
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_FALSE(f->Running());
    EXPECT_EQ(Texts(f), QStringList({"[raw] OnLine UpLink Function Version 0.5.0.x", kCancelled}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(server_->Commands().empty());
    EXPECT_FALSE(fs::exists(program_ + "/update"));

    // Nothing was kept: the next start asks again and then runs.
    answer_ = QStringLiteral("typed-secret");
    Start(f);
    EXPECT_EQ(requests_.size(), 2u);
    EXPECT_EQ(Texts(f), kNoUpdateRun);
    EXPECT_EQ(Logins(), 1);
}

TEST_F(PasswordPromptTest, RefusedTypedPasswordIsForgottenAndAskedForAgain) {
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    answer_ = QStringLiteral("mistyped");
    Start(f);
    EXPECT_EQ(Texts(f),
              QStringList({"Подключение к серверу...", kPlain, "Соединение разорвано!"}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, MsgIcon::Error);
    EXPECT_TRUE(messages_[0].text.contains(QString::fromUtf8("отклонил пользователя")));

    answer_ = QStringLiteral("typed-secret");
    Start(f);
    EXPECT_EQ(requests_.size(), 2u);
    EXPECT_EQ(Texts(f), kNoUpdateRun);
    EXPECT_EQ(Logins(), 2);
    ExpectSecretNowhere(f, "mistyped");
}

TEST_F(PasswordPromptTest, SettingsDialogKeepsThePasswordForThisRunWhenTheStoreFails) {
    if (!StartServer()) GTEST_SKIP();
    TUpLinkFrame* f = Open();
    {
        TUpdateSettingsDialog dialog(form_.get());
        ASSERT_TRUE(dialog.PasswordEdit->isEnabled());
        dialog.PasswordEdit->setText("typed-secret");
        EXPECT_TRUE(dialog.Store());
    }
    QElapsedTimer t;
    t.start();
    while (messages_.empty() && t.elapsed() < 30000) QTest::qWait(20);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, QString::fromUtf8("Параметры соединения"));
    EXPECT_EQ(messages_[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(messages_[0].text.startsWith(QString::fromUtf8(
        "Хранилище паролей недоступно, поэтому пароль нельзя сохранить: он будет действовать "
        "только до выхода из программы.")))
        << messages_[0].text.toStdString();
    // Why, in the user's language: no password store runs here. Not the
    // keyring library's English text.
    EXPECT_TRUE(messages_[0].text.contains(
        QString::fromUtf8("Причина: на рабочем столе не запущено хранилище паролей")))
        << messages_[0].text.toStdString();
    EXPECT_FALSE(messages_[0].text.contains(QStringLiteral("error"), Qt::CaseInsensitive))
        << messages_[0].text.toStdString();

    Start(f);
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(Texts(f), kNoUpdateRun);
    EXPECT_EQ(Logins(), 1);
    ExpectSecretNowhere(f, "typed-secret");
}

// The real dialog behind the seam: hidden echo, Russian buttons, OK gives the
// text and cancel gives nothing.
TEST_F(PasswordPromptTest, RealDialogHidesTheTextAndAnswersOkAndCancel) {
    SetPasswordAnswerer(nullptr);
    for (const bool ok : {true, false}) {
        QString echoChecked, buttons;
        QTimer::singleShot(0, [&] {
            QElapsedTimer t;
            t.start();
            QWidget* w = nullptr;
            while (!(w = QApplication::activeModalWidget()) && t.elapsed() < 10000)
                QTest::qWait(10);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Пароль сервера обновлений"));
            auto* edit = w->findChild<QLineEdit*>("PasswordEdit");
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(edit->accessibleName().isEmpty());
            QTest::keyClicks(edit, "typed-secret");
            auto* box = w->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons()) buttons += b->text() + ';';
            QTest::mouseClick(box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        const std::optional<QString> got =
            GetPassword(form_.get(), QString::fromUtf8("Пароль сервера обновлений"), "?");
        EXPECT_TRUE(buttons.contains("OK"));
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("Отмена")));
        if (ok)
            EXPECT_EQ(got, std::optional<QString>(QStringLiteral("typed-secret")));
        else
            EXPECT_FALSE(got.has_value());
    }
}

}  // namespace
}  // namespace silvar::ui
