#include "app/TempForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/artwork.h"

namespace silvar::ui {

TTempForm* TempForm = nullptr;

TTempForm::TTempForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("TempForm");
    artwork::EnsureFonts();
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    Label1->setFont(font);
    // Black in every state: a wait notice lives in a disabled main window.
    QPalette pal = Label1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, Qt::black);
    Label1->setPalette(pal);
    Label1->installEventFilter(this);
    layout->addWidget(Label1, 1);
    Button1 = new QPushButton(QString::fromUtf8("Закрыть"), this);
    Button1->setObjectName("Button1");
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Label1Click(); });
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

TTempForm::~TTempForm() {
    if (TempForm == this) TempForm = nullptr;
}

void TTempForm::ShowText(const QString& text) { Label1->setText(text); }

QImage TTempForm::PaintGradient(int width, int height) {
    QImage bitmap(width, height, QImage::Format_RGB32);
    const double span = std::max(1, height - 100);
    const double dR = -89.0 / span, dG = -53.0 / span, dB = -15.0 / span;
    double r = 255.0, g = 255.0, b = 255.0;
    auto channel = [](double v) { return std::clamp(static_cast<int>(v), 0, 255); };
    for (int y = 0; y < height; ++y) {
        const QRgb colour = qRgb(channel(r), channel(g), channel(b));
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        std::fill(line, line + width, colour);
        r += dR;
        g += dG;
        b += dB;
    }
    return bitmap;
}

void TTempForm::FormPaint() {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage bitmap = PaintGradient(width(), height());
    p.drawImage(rect(), bitmap);
    p.setPen(QPen(Qt::black, 1));
    const int w = width() - 1, h = height() - 1;
    const QPoint corners[] = {{0, 0}, {0, h}, {w, h}, {w, 0}, {0, 0}};
    p.drawPolyline(corners, 5);
}

void TTempForm::paintEvent(QPaintEvent*) { FormPaint(); }

void TTempForm::Label1Click() {
    if (CanClose && TempForm) TempForm->close();
}

bool TTempForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            Label1->rect().contains(mouse->position().toPoint()))
            Label1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTempForm::closeEvent(QCloseEvent* event) {
    // A wait notice cannot be closed by the user; its caller destroys it.
    if (CanClose)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TTempForm::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; a wait notice closes only when its work
    // ends, a dismissable one as its button does.
    if (event->key() == Qt::Key_Escape) {
        if (CanClose && Button1->isVisible()) Label1Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RunWithWaitNotice(QWidget* owner, const QString& text,
                       const std::function<void()>& operation) {
    QWidget* mainWindow = owner ? owner->window() : nullptr;
    // A disabled window loses its keyboard focus; it goes back where it was.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (mainWindow) mainWindow->setEnabled(false);
    auto* notice = new TTempForm(owner);
    struct Restore {
        QWidget* window;
        QPointer<TTempForm> notice;
        QPointer<QWidget> focus;
        ~Restore() {
            delete notice.data();
            if (window) window->setEnabled(true);
            if (focus && focus->isVisible() && focus->isEnabled() && focus->window() == window)
                focus->setFocus(Qt::OtherFocusReason);
        }
    } restore{mainWindow, notice, focus};
    TempForm = notice;
    notice->show();
    notice->ShowText(text);
    // Let the window reach the screen, then paint it before the work starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    notice->repaint();
    operation();
}

void ShowDismissableNotice(QWidget* owner, const QString& text) {
    std::unique_ptr<TTempForm> notice(new TTempForm(owner));
    TempForm = notice.get();
    notice->CanClose = true;
    notice->ShowText(text);
    notice->layout()->setContentsMargins(0, 0, 0, 12);
    notice->Button1->show();
    notice->Button1->setDefault(true);
    notice->Button1->setFocus();
    notice->exec();
}

}  // namespace silvar::ui
