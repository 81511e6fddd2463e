#include "update/UpLinkFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <future>

#include "app/Application.h"
#include "app/MainForm.h"
#include "catalog/program.h"
#include "pages/MainFrame.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "ui/FrameButtons.h"
#include "ui/Dialogs.h"
#include "ui/Panel.h"
#include "ui/PictureButton.h"
#include "ui/artwork.h"
#include "update/CatalogRefresh.h"
#include "update/UpdatePassword.h"
#include "update/update_install.h"
#include "update/UpdateSettingsDialog.h"
#include "update/update_run.h"

namespace silvar::ui {

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// ---- the gauge

TCGauge::TCGauge(QWidget* parent, const QString& name) : QProgressBar(parent) {
    setObjectName(name);
    setAccessibleName(U("Ход загрузки обновления"));
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
}

void TCGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), Qt::white);
    const int span = maximum() - minimum();
    const int filled = span > 0 ? (value() - minimum()) * (r.width() - 1) / span : 0;
    const QRect bar(r.left() + 1, r.top() + 1, filled, r.height() - 1);
    p.fillRect(bar, Qt::black);
    p.setPen(Qt::black);
    p.drawRect(r);
    // The percentage, white where it stands over the bar.
    const QString label = text();
    p.setClipRect(rect().adjusted(bar.right() + 1, 0, 0, 0));
    p.drawText(rect(), Qt::AlignCenter, label);
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, label);
}

// ---- what the run reports, brought to the window's thread in order

class FrameLog : public update::UpdateLog {
public:
    explicit FrameLog(TUpLinkFrame* frame) : frame_(frame) {}

    void ClearLog() override {
        Post([f = frame_] { f->Memo1->clear(); });
    }
    void AddLine(const std::string& utf8) override {
        Post([f = frame_, line = QString::fromUtf8(utf8)] { f->Memo1->appendPlainText(line); });
    }
    void ReplaceLog(const std::vector<std::string>& cp1251Lines) override {
        QStringList lines;
        for (const std::string& l : cp1251Lines) lines << FromCp1251(l);
        Post([f = frame_, text = lines.join('\n')] { f->Memo1->setPlainText(text); });
    }
    void ShowNoUpdateMessage(const std::function<bool()>& aborted) override {
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        Post([f = frame_, closed] {
            ShowMessage(U("Система обновления"),
                        U("Обновление не требуется. Вы распологаете самой последней версией БД!"),
                        MsgIcon::Information, f->window());
            closed->set_value();
        });
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (aborted()) return;
    }
    void Progress(int percent) override {
        Post([f = frame_, percent] { f->CGauge1->setValue(percent); });
    }

private:
    template <class F>
    void Post(F&& f) {
        QMetaObject::invokeMethod(frame_, std::forward<F>(f), Qt::QueuedConnection);
    }
    TUpLinkFrame* frame_;
};

// ---- the frame

TUpLinkFrame::TUpLinkFrame(TMainForm* form)
    : QWidget(form->ClientArea), form_(form), log_(std::make_unique<FrameLog>(this)) {
    setObjectName("UpLinkFrame");
    resize(443, 277);
    ImageList1 = artwork::UpdateButtonPictures(devicePixelRatioF());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(5, 5, 5, 5);
    inner->setSpacing(0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setFixedHeight(100);
    Image1->setAccessibleName(U("Полоса над журналом обновления"));
    inner->addWidget(Image1);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName(U("Журнал обновления"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    Memo1->setFont(font);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 128));
    pal.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(pal);
    Memo1->setPlainText(QStringLiteral("OnLine UpLink Function Version 0.5.0.x"));
    inner->addWidget(Memo1, 1);
    Bevel1 = new QWidget(Panel1);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFixedHeight(10);
    inner->addWidget(Bevel1);
    CGauge1 = new TCGauge(Panel1, "CGauge1");
    CGauge1->setFixedHeight(20);
    inner->addWidget(CGauge1);
    layout->addWidget(Panel1, 1);

    Panel2 = new TPanel(this, "Panel2");
    Panel2->setFixedHeight(35);
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(5, 0, 0, 0);
    buttons->setSpacing(0);
    SettingsButton = new QPushButton(U("Параметры соединения..."), Panel2);
    SettingsButton->setObjectName("SettingsButton");
    SettingsButton->setAccessibleName(U("Параметры соединения с сервером обновлений"));
    SettingsButton->setCursor(Qt::PointingHandCursor);
    SettingsButton->setFlat(true);
    buttons->addWidget(SettingsButton, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    Image3 = new TPictureButton(Panel2, "Image3", {120, 35});
    Image3->setAccessibleName(U("Начать или прервать обновление"));
    Image3->setCursor(Qt::PointingHandCursor);
    Image3->DrawFace(ImageList1, 0);
    Image3->Tag = 0;
    buttons->addWidget(Image3);
    Image2 = new TPictureButton(Panel2, "Image2", {120, 35});
    Image2->setAccessibleName(U("Отмена: закрыть окно обновления"));
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->DrawFace(ImageList1, 4);
    buttons->addWidget(Image2);
    layout->addWidget(Panel2);

    connect(Image3, &TPictureButton::MouseDown, this, [this] { Image3MouseDown(); });
    connect(Image3, &TPictureButton::MouseUp, this, [this] { Image3MouseUp(); });
    connect(Image2, &TPictureButton::MouseDown, this, [this] { Image2MouseDown(); });
    connect(Image2, &TPictureButton::MouseUp, this, [this] { Image2MouseUp(); });
    connect(Image2, &TPictureButton::Click, this, [this] { Image2Click(); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] { SettingsButtonClick(); });
    SetFrameButtons(this, {Image2, nullptr, nullptr});  // Esc closes as Image2 does
}

TUpLinkFrame::~TUpLinkFrame() {
    run_.reset();  // aborts a run still going and waits for it
}

bool TUpLinkFrame::Running() const { return run_ != nullptr || readingPassword_; }

void TUpLinkFrame::Image3MouseDown() {
    if (Image3->Tag == 0) {
        Image3->DrawFace(ImageList1, 1);
        Image3->Tag = 1;
    } else {
        Image3->DrawFace(ImageList1, 3);
        Image3->Tag = 0;
    }
}

void TUpLinkFrame::Image3MouseUp() {
    if (Image3->Tag == 0) {
        Image3->DrawFace(ImageList1, 0);
        if (run_) run_->Abort();
    } else {
        Image3->DrawFace(ImageList1, 2);
        StartUpdate();
    }
}

void TUpLinkFrame::Image2MouseDown() { Image2->DrawFace(ImageList1, 5); }
void TUpLinkFrame::Image2MouseUp() { Image2->DrawFace(ImageList1, 4); }

void TUpLinkFrame::Image2Click() {
    form_->MainFrame1->Navigate(program::Path(form_->ProgramFolder, program::kStartPage));
    hide();
    form_->MainFrame1->show();
    form_->SetUiMode(7);
}

void TUpLinkFrame::SettingsButtonClick() {
    TUpdateSettingsDialog dialog(window());
    dialog.exec();
}

void TUpLinkFrame::StartUpdate() {
    if (Running()) return;  // a second start while a run goes on starts nothing
    readingPassword_ = true;
    ReadUpdatePassword(this, [this](PasswordSource source, QString password, const QString&) {
        const update::UpdateSettings settings = update::ReadUpdateSettings(Registry());
        if (source == PasswordSource::Unavailable) {
            const std::optional<QString> typed = AskPassword(settings);
            if (!typed) {
                readingPassword_ = false;
                Memo1->appendPlainText(
                    FromUtf8(update::TimePrefix() +
                             "Обновление не начато: пароль сервера обновлений не введён."));
                ShowStartState();
                emit RunFinished();
                return;
            }
            KeepUpdatePasswordForSession(*typed);
            password = *typed;
            source = PasswordSource::Session;
        }
        readingPassword_ = false;
        sessionPassword_ = source == PasswordSource::Session;
        BeginRun(settings, password.toStdString());
    });
}

std::optional<QString> TUpLinkFrame::AskPassword(const update::UpdateSettings& settings) {
    return GetPassword(
        window(), U("Пароль сервера обновлений"),
        U("Хранилище паролей недоступно, поэтому пароль нельзя сохранить: введённый пароль "
          "будет действовать только до выхода из программы.\n\nПароль пользователя \"") +
            FromUtf8(settings.user) + U("\" на сервере обновлений ") + FromUtf8(settings.host) +
            ':' + QString::number(settings.port) + ':');
}

void TUpLinkFrame::BeginRun(const update::UpdateSettings& settings, const std::string& password) {
    auto run = std::make_unique<update::UpdateRun>(form_->ProgramFolder, settings, password, *log_);
    run->InstallStaged = [this, folder = form_->ProgramFolder, staging = run->StagingFolder(),
                          run = run.get()](const auto& addLogLine) {
        update::InstallAfterFetch(folder, staging, addLogLine,
                                  [this, run](const update::InstallReport& report) {
                                      TakeNewCatalog(report.tree, [run] { return run->Aborting(); });
                                  });
    };
    run_ = std::make_unique<update::BackgroundUpdate>(
        std::move(run), [this](const std::string& error) {
            QMetaObject::invokeMethod(
                this, [this, error] { RunEnded(error); }, Qt::QueuedConnection);
        });
}

void TUpLinkFrame::TakeNewCatalog(std::shared_ptr<catalog::ModelTree> tree,
                                  const std::function<bool()>& aborted) {
    // On the window's thread; the run waits for it (or for its abort).
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, tree, taken] {
            try {
                TakeChangedCatalog(form_, tree);
            } catch (const std::exception& e) {
                TApplication::ShowException(e);
            }
            taken->set_value();
        },
        Qt::QueuedConnection);
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (aborted()) return;
}

void TUpLinkFrame::RunEnded(const std::string& error) {
    // A password typed for this run of the program that the server refused is
    // forgotten, so the next start asks again instead of repeating it.
    if (run_->LoginRefused() && sessionPassword_) ForgetSessionUpdatePassword();
    run_.reset();
    // The run is over, whatever its outcome: the next click starts one.
    ShowStartState();
    if (!error.empty()) TApplication::ShowException(Error(error));
    emit RunFinished();
}

void TUpLinkFrame::ShowStartState() {
    Image3->DrawFace(ImageList1, 0);
    Image3->Tag = 0;
}

void ShowUpdateFrame(TMainForm* form) {
    if (!form->UpLinkFrame) {
        auto* frame = new TUpLinkFrame(form);
        form->PlaceInClientArea(frame);
        form->UpLinkFrame = frame;
    }
    form->UpLinkFrame->show();
    form->UpLinkFrame->repaint();
    form->MainFrame1->hide();
    form->SetUiMode(6);
}

}  // namespace silvar::ui
