#include "app/Application.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "catalog/program.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "ui/Dialogs.h"

namespace silvar::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The toolkit's own dialogs (save, print, preview) speak the program's
    // language, whatever the user's locale.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const FatalError& e) {
        FatalExit(FromUtf8(e.what()));
    } catch (const std::exception& e) {
        ShowException(e);
    }
    return true;
}

void TApplication::ShowException(const std::exception& e) {
    if (auto* fatal = dynamic_cast<const FatalError*>(&e)) FatalExit(FromUtf8(fatal->what()));
    ShowMessage(FromUtf8(program::kApplicationTitle), FromUtf8(e.what()), MsgIcon::Error,
                QApplication::activeWindow());
}

namespace {
int fatalExitCode = 0;
}

void SetFatalExitCode(int code) { fatalExitCode = code; }

void FatalExit(const QString& text) {
    ShowPlainMessage(text);
    std::fflush(nullptr);
    std::_Exit(fatalExitCode);
}

QString FromCp1251(std::string_view cp1251) { return FromUtf8(text::Cp1251ToUtf8(cp1251)); }

std::string ToCp1251(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return text::Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace silvar::ui
