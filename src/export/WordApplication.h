#pragma once
// TWordApplication, TWordDocument and TWordFont: the word processor's
// automation components, stand-ins for Word's Application, Document and Font
// over the office module (LibreOffice through UNO). The module is loaded at
// run time after a check of the office's installation, so the program runs
// where no office is installed.
//
// TWordApplication drives only an office instance of the program's own (a
// private profile and its own pipe): it attaches to that instance when it
// runs and starts it otherwise; never the user's own office.
//
// Every call blocks until the office answers: call them off the
// user-interface thread. Errors of the office come as Error with a Russian
// text that names the call.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/office_api.h"
#include "export/office_process.h"
#include "platform/errors.h"

namespace silvar::exporting {

// The office cannot be reached: not installed, its module is missing, or it
// will not start.
class OfficeUnavailable : public Error {
public:
    using Error::Error;
};

class TWordApplication;

// An object of the office by its number, released when the last copy goes.
class TWordObject {
public:
    TWordObject() = default;
    TWordObject(TWordApplication& app, office::ObjectId id);
    office::ObjectId Id() const { return ref_ ? ref_->id : 0; }
    explicit operator bool() const { return Id() != 0; }

protected:
    office::IOfficeConnection& Office() const;
    struct Ref {
        office::IOfficeConnection* office;
        office::ObjectId id;
        ~Ref();
    };
    std::shared_ptr<Ref> ref_;
};

class TWordRange : public TWordObject {
    using TWordObject::TWordObject;
};

class TWordCell : public TWordObject {
public:
    using TWordObject::TWordObject;
    void Select();                          // Cell.Select: the selection spans the cell
    void SetText(const std::string& utf8);  // Cell.Range.Text
};

class TWordTable : public TWordObject {
public:
    TWordTable() = default;
    TWordTable(TWordApplication& app, office::ObjectId id) : TWordObject(app, id), app_(&app) {}
    TWordCell Cell(int row, int column);  // 1-based
    // The texts of all cells at once, row by row.
    void SetTexts(const std::vector<std::vector<std::string>>& rows);

private:
    TWordApplication* app_ = nullptr;
};

class TWordSelection : public TWordObject {
public:
    TWordSelection() = default;
    TWordSelection(TWordApplication& app, office::ObjectId id) : TWordObject(app, id), app_(&app) {}
    TWordRange Range();
    void TypeText(const std::string& utf8);
    // Selection.EndKey(wdStory): to the end of the document, below its tables.
    void EndKeyStory();

private:
    TWordApplication* app_ = nullptr;
};

// A document's table collection.
class TWordTables {
public:
    TWordTables() = default;
    TWordTables(TWordApplication& app, office::ObjectId document)
        : app_(&app), document_(document) {}
    TWordTable Add(const TWordRange& range, int numRows, int numColumns);
    TWordTable Item(int index);  // 1-based, tables of the body in document order

private:
    TWordApplication* app_ = nullptr;
    office::ObjectId document_ = 0;
};

class TWordApplication {
public:
    explicit TWordApplication(OfficeSettings settings = OfficeSettings::FromEnvironment());
    ~TWordApplication();
    TWordApplication(const TWordApplication&) = delete;
    TWordApplication& operator=(const TWordApplication&) = delete;

    // The office's quit event: called once per connection, on a thread of
    // the office bridge, when the office quits or the connection breaks.
    void SetOnQuit(std::function<void()> onQuit);
    // A document of the office is being closed (the user closed its
    // window, say); called on a thread of the office bridge.
    void SetOnDocumentClosed(std::function<void()> onClosed);

    // Attaches to the program's office instance, or starts it and waits for
    // it to accept. Connected stays connected. Throws OfficeUnavailable.
    void Connect();
    void Disconnect();
    bool Connected() const;

    void SetVisible(bool visible);
    // Word's ScreenUpdating: while off, new documents wait unshown and are
    // shown complete when it is on again.
    void SetScreenUpdating(bool on);
    TWordObject DocumentsAdd();  // the new document
    TWordSelection Selection();
    void SetCheckSpellingAsYouType(bool on);
    void SetCheckGrammarAsYouType(bool on);
    // Documents.Count: every document the office holds.
    int DocumentCount();
    // Quits the office and waits for its process to end; an office that has
    // already gone counts as quit.
    void Quit(bool saveChanges);

    const OfficeSettings& Settings() const { return settings_; }
    int OfficeStarts() const { return starts_; }  // offices this object started
    pid_t OfficePid() const { return process_.Pid(); }
    office::IOfficeConnection& Office();

private:
    void LoadModule();
    void TryConnect();
    void ArmQuitEvent();

    OfficeSettings settings_;
    office::IOfficeConnection* office_ = nullptr;  // lives as long as the process
    OfficeProcess process_;
    int starts_ = 0;
    struct QuitState {
        std::mutex mutex;
        std::function<void()> onQuit;
        std::function<void()> onDocumentClosed;
        bool fired = true;  // armed on each connection
    };
    std::shared_ptr<QuitState> quit_ = std::make_shared<QuitState>();
};

class TWordDocument {
public:
    void ConnectTo(const TWordObject& document) { document_ = document; }
    void Disconnect() { document_ = {}; }
    const TWordObject& Document() const { return document_; }
    // Sentences.Last.Font
    TWordObject SentencesLastFont(TWordApplication& app);
    TWordTables Tables(TWordApplication& app);
    // The document's title property.
    void SetTitle(TWordApplication& app, const std::string& utf8);

private:
    office::IOfficeConnection& Office(TWordApplication& app);
    TWordObject document_;
};

class TWordFont {
public:
    void ConnectTo(const TWordObject& font) { font_ = font; }
    void Disconnect() { font_ = {}; }
    void SetSize(TWordApplication& app, double points);
    void SetColor(TWordApplication& app, long wordColor);  // Word's 0xBBGGRR
    void SetName(TWordApplication& app, const std::string& name);

private:
    TWordObject font_;
};

}  // namespace silvar::exporting
