#include "export/WordApplication.h"

#include <dlfcn.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "export/model_card.h"

namespace silvar::exporting {
namespace {

// Runs one call of the office; its failure becomes an Error that says, in
// Russian, which command failed, followed by the office's own text.
template <class F>
auto Call(const char* command, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(std::string("Текстовый процессор не выполнил команду «") + command +
                    "»: " + e.what());
    }
}

}  // namespace

// ---- objects

TWordObject::TWordObject(TWordApplication& app, office::ObjectId id)
    : ref_(new Ref{&app.Office(), id}) {}  // not make_shared: a moved-from Ref would release

TWordObject::Ref::~Ref() {
    if (office && id) office->Release(id);
}

office::IOfficeConnection& TWordObject::Office() const {
    if (!ref_) throw Error("Объект текстового процессора не подключён.");
    return *ref_->office;
}

void TWordCell::Select() {
    Call("Cell.Select", [&] { Office().SelectCell(Id()); });
}

void TWordCell::SetText(const std::string& utf8) {
    Call("Cell.Range.Text", [&] { Office().SetCellText(Id(), utf8); });
}

TWordCell TWordTable::Cell(int row, int column) {
    return Call("Table.Cell",
                [&] { return TWordCell(*app_, Office().TableCell(Id(), row, column)); });
}

void TWordTable::SetTexts(const std::vector<std::vector<std::string>>& rows) {
    Call("Table.Range.Text", [&] { Office().SetTableTexts(Id(), rows); });
}

TWordRange TWordSelection::Range() {
    return Call("Selection.Range",
                [&] { return TWordRange(*app_, Office().SelectionRange(Id())); });
}

void TWordSelection::TypeText(const std::string& utf8) {
    Call("Selection.TypeText", [&] { Office().TypeText(Id(), utf8); });
}

void TWordSelection::EndKeyStory() {
    Call("Selection.EndKey", [&] { Office().EndKeyStory(Id()); });
}

TWordTable TWordTables::Add(const TWordRange& range, int numRows, int numColumns) {
    return Call("Tables.Add", [&] {
        return TWordTable(*app_,
                          app_->Office().AddTable(document_, range.Id(), numRows, numColumns));
    });
}

TWordTable TWordTables::Item(int index) {
    return Call("Tables.Item",
                [&] { return TWordTable(*app_, app_->Office().TableItem(document_, index)); });
}

// ---- application

TWordApplication::TWordApplication(OfficeSettings settings) : settings_(std::move(settings)) {}

TWordApplication::~TWordApplication() {
    {
        std::lock_guard lock(quit_->mutex);
        quit_->onQuit = nullptr;
        quit_->onDocumentClosed = nullptr;
    }
    // The office stays open with the user's documents; only the connection ends.
    if (office_) {
        try {
            office_->Disconnect();
        } catch (...) {
        }
        delete office_;
    }
}

void TWordApplication::SetOnQuit(std::function<void()> onQuit) {
    std::lock_guard lock(quit_->mutex);
    quit_->onQuit = std::move(onQuit);
}

void TWordApplication::SetOnDocumentClosed(std::function<void()> onClosed) {
    std::lock_guard lock(quit_->mutex);
    quit_->onDocumentClosed = std::move(onClosed);
}

office::IOfficeConnection& TWordApplication::Office() {
    if (!office_) throw Error("Текстовый процессор не подключён.");
    return *office_;
}

void TWordApplication::LoadModule() {
    if (office_) return;
    const std::string missing = MissingOfficeFile(settings_.programDir);
    if (!missing.empty()) throw OfficeUnavailable("office file missing: " + missing);
    // The bridge writes to the office's pipe; an office that goes away (or
    // one still starting that drops a connection) must give an error on
    // that write, not end this process with SIGPIPE.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
    // Loaded once and never unloaded: the UNO runtime does not survive that.
    void* module = dlopen(settings_.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw OfficeUnavailable(std::string("office module: ") + dlerror());
    auto create =
        reinterpret_cast<office::CreateOfficeConnection>(dlsym(module, office::kCreateSymbol));
    if (!create)
        throw OfficeUnavailable("office module without " + std::string(office::kCreateSymbol));
    office_ = create();
    // The event comes on a thread of the bridge; the state outlives us there.
    office_->SetEventHandler([state = quit_](office::OfficeEvent event) {
        if (event == office::OfficeEvent::DocumentClosed) {
            std::function<void()> onClosed;
            {
                std::lock_guard lock(state->mutex);
                onClosed = state->onDocumentClosed;
            }
            if (onClosed) onClosed();
            return;
        }
        std::function<void()> onQuit;
        {
            std::lock_guard lock(state->mutex);
            if (state->fired) return;
            state->fired = true;
            onQuit = state->onQuit;
        }
        if (onQuit) onQuit();
    });
}

void TWordApplication::ArmQuitEvent() {
    std::lock_guard lock(quit_->mutex);
    quit_->fired = false;
}

void TWordApplication::TryConnect() {
    office_->Connect(settings_.programDir, settings_.pipeName);
    ArmQuitEvent();
}

void TWordApplication::Connect() {
    LoadModule();
    if (office_->Connected()) return;
    try {
        TryConnect();  // the program's office runs already
        return;
    } catch (const std::exception&) {
    }
    if (process_.Running()) process_.Stop(0);  // ours, but deaf: replace it
    try {
        process_.Start(settings_);
    } catch (const Error& e) {
        throw OfficeUnavailable(e.what());
    }
    ++starts_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.startTimeoutMs);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            TryConnect();
            return;
        } catch (const std::exception& e) {
            last = e.what();
        }
        if (!process_.Running())
            throw OfficeUnavailable("the office ended while starting: " + last);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    process_.Stop(0);
    throw OfficeUnavailable("the office did not accept in time: " + last);
}

void TWordApplication::Disconnect() {
    {
        std::lock_guard lock(quit_->mutex);
        quit_->fired = true;  // our own leaving is no quit event
    }
    if (office_) Call("disconnect", [&] { office_->Disconnect(); });
}

bool TWordApplication::Connected() const { return office_ && office_->Connected(); }

void TWordApplication::SetVisible(bool visible) {
    Call("Visible", [&] { Office().SetVisible(visible); });
}

void TWordApplication::SetScreenUpdating(bool on) {
    Call("ScreenUpdating", [&] { Office().SetScreenUpdating(on); });
}

TWordObject TWordApplication::DocumentsAdd() {
    return Call("Documents.Add", [&] { return TWordObject(*this, Office().AddDocument()); });
}

TWordSelection TWordApplication::Selection() {
    return Call("Selection", [&] { return TWordSelection(*this, Office().Selection()); });
}

void TWordApplication::SetCheckSpellingAsYouType(bool on) {
    Call("Options.CheckSpellingAsYouType",
         [&] { Office().SetOption("CheckSpellingAsYouType", on); });
}

void TWordApplication::SetCheckGrammarAsYouType(bool on) {
    Call("Options.CheckGrammarAsYouType", [&] { Office().SetOption("CheckGrammarAsYouType", on); });
}

int TWordApplication::DocumentCount() {
    return Call("Documents.Count", [&] { return Office().DocumentCount(); });
}

void TWordApplication::Quit(bool saveChanges) {
    {
        std::lock_guard lock(quit_->mutex);
        quit_->fired = true;
    }
    if (office_ && office_->Connected()) {
        try {
            office_->Quit(saveChanges);
        } catch (const std::exception& e) {
            // Gone already (the user closed it, or it crashed): that is quit.
            if (process_.Pid() <= 0 || process_.Running())
                throw Error(std::string("Текстовый процессор не выполнил команду «Quit»: ") +
                            e.what());
        }
    }
    process_.Stop(10000);
}

// ---- document and font

office::IOfficeConnection& TWordDocument::Office(TWordApplication& app) {
    if (!document_) throw Error("Документ текстового процессора не подключён.");
    return app.Office();
}

TWordObject TWordDocument::SentencesLastFont(TWordApplication& app) {
    return Call("Sentences.Last.Font",
                [&] { return TWordObject(app, Office(app).LastSentenceFont(document_.Id())); });
}

TWordTables TWordDocument::Tables(TWordApplication& app) {
    Office(app);
    return TWordTables(app, document_.Id());
}

void TWordDocument::SetTitle(TWordApplication& app, const std::string& utf8) {
    Call("Document.Title", [&] { Office(app).SetTitle(document_.Id(), utf8); });
}

void TWordFont::SetSize(TWordApplication& app, double points) {
    if (!font_) throw Error("Шрифт текстового процессора не подключён.");
    Call("Font.Size", [&] { app.Office().SetFontSize(font_.Id(), points); });
}

void TWordFont::SetColor(TWordApplication& app, long wordColor) {
    if (!font_) throw Error("Шрифт текстового процессора не подключён.");
    Call("Font.Color", [&] { app.Office().SetFontColor(font_.Id(), WordColorToRgb(wordColor)); });
}

void TWordFont::SetName(TWordApplication& app, const std::string& name) {
    if (!font_) throw Error("Шрифт текстового процессора не подключён.");
    Call("Font.Name", [&] { app.Office().SetFontName(font_.Id(), name); });
}

}  // namespace silvar::exporting
