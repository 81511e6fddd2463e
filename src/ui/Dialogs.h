#pragma once
// Message boxes of the program, in one seam so tests can answer them without
// a person: an in-process answerer, or SILVAR_DIALOG_LOG=<file> for a child
// process (each message is appended to the file as "caption<TAB>text<LF>",
// UTF-8, and answered with OK at once).
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace silvar::ui {

enum class MsgIcon { None, Information, Warning, Error };
enum class MsgButton { Ok, Yes };  // the message box's single button

struct DialogMessage {
    QString caption;
    QString text;
    MsgIcon icon;
    MsgButton button = MsgButton::Ok;
};

// Shows a modal message box with one button, OK unless told otherwise.
void ShowMessage(const QString& caption, const QString& text, MsgIcon icon = MsgIcon::None,
                 QWidget* parent = nullptr, MsgButton button = MsgButton::Ok);

// A plain message dialog: the application title as caption, one OK button.
void ShowPlainMessage(const QString& text);

// Tests: every message goes to the answerer instead of the screen; pass
// nullptr to restore real dialogs.
using MessageAnswerer = std::function<void(const DialogMessage&)>;
void SetMessageAnswerer(MessageAnswerer answerer);

// A question in a modal box with the buttons "Да" and "Нет", and "Отмена"
// when asked with YesNoCancel. Return takes the default answer, Esc the
// cancel (or "Нет" without one). Tests answer it with SetQuestionAnswerer;
// with SILVAR_DIALOG_LOG set, it is logged like a message and answered with
// the choice that changes nothing ("Отмена", else "Нет").
enum class QuestionButtons { YesNo, YesNoCancel };
enum class QuestionAnswer { Yes, No, Cancel };
struct DialogQuestion {
    QString caption;
    QString text;
    QuestionButtons buttons;
    QuestionAnswer defaultAnswer;
};
QuestionAnswer AskQuestion(QWidget* parent, const QString& caption, const QString& text,
                           QuestionButtons buttons,
                           QuestionAnswer defaultAnswer = QuestionAnswer::Yes);
using QuestionAnswerer = std::function<QuestionAnswer(const DialogQuestion&)>;
void SetQuestionAnswerer(QuestionAnswerer answerer);

// File dialogs: the chosen file's full path, or an empty text when the user
// cancels. Tests answer them with SetFileDialogAnswerer; with
// SILVAR_DIALOG_LOG set, the request is logged like a message and cancelled.
// A save dialog with a default suffix ("fpf", no dot) adds it to a name typed
// without one before it asks whether to replace an existing file, so the
// question is about the file that will be written.
enum class FileDialogKind { Open, Save };
struct FileDialogRequest {
    FileDialogKind kind;
    QString caption;
    QString path;    // folder or proposed file
    QString filter;  // "HTML (*.htm *.html)"
    QString defaultSuffix = {};
};
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& path,
                        const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                        const QString& filter, const QString& defaultSuffix = {});
using FileDialogAnswerer = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogAnswerer(FileDialogAnswerer answerer);

// A password asked for in a small modal dialog: the text above the field says
// what is asked and why; the typed characters are not shown. Returns the
// password (possibly empty) on OK, nothing on cancel. Tests answer it with
// SetPasswordAnswerer; with SILVAR_DIALOG_LOG set, the request is logged
// like a message and cancelled.
struct PasswordRequest {
    QString caption;
    QString text;
};
std::optional<QString> GetPassword(QWidget* parent, const QString& caption, const QString& text);
using PasswordAnswerer = std::function<std::optional<QString>(const PasswordRequest&)>;
void SetPasswordAnswerer(PasswordAnswerer answerer);

}  // namespace silvar::ui
