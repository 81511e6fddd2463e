#pragma once
// The interface between the program and the office module, a shared library
// loaded at run time that speaks UNO to a LibreOffice instance. Only standard
// types cross it, so the program itself never includes or links UNO.
//
// Objects of the office (documents, ranges, tables, cells, fonts) are handed
// out as numbers and kept alive inside the module until released. Every call
// blocks until the office answers and throws std::runtime_error with a text
// of the office's own on failure. Calls come from one thread at a time; the
// event handler is called on a thread of the UNO bridge.
#include <functional>
#include <string>
#include <vector>

namespace silvar::office {

using ObjectId = int;  // 0 stands for none

enum class OfficeEvent {
    Terminated,      // the office is quitting
    BridgeDisposed,  // the connection is gone (the office ended or crashed)
    DocumentClosed,  // a document is being closed (its window, or otherwise); the office stays
};

class IOfficeConnection {
public:
    virtual ~IOfficeConnection() = default;

    // One attempt to reach the office listening on the named pipe; the
    // program folder is that of the office (holds fundamentalrc).
    virtual void Connect(const std::string& programDir, const std::string& pipeName) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual void SetEventHandler(std::function<void(OfficeEvent)> handler) = 0;

    // Application
    virtual void SetVisible(bool visible) = 0;
    // Off: documents added meanwhile are made without a window on the
    // screen; on again: their windows are shown, complete.
    virtual void SetScreenUpdating(bool on) = 0;
    // A new text document from the default template; it becomes the active one.
    virtual ObjectId AddDocument() = 0;
    // The active document's selection (its view cursor).
    virtual ObjectId Selection() = 0;
    // "CheckSpellingAsYouType" or "CheckGrammarAsYouType"; application-wide,
    // for the open documents and those opened later.
    virtual void SetOption(const std::string& name, bool value) = 0;
    // How many documents the office holds (of every kind, the user's own too).
    virtual int DocumentCount() = 0;
    // Ends the office; with saveChanges false, open documents are discarded.
    virtual void Quit(bool saveChanges) = 0;

    // Document
    virtual ObjectId LastSentenceFont(ObjectId document) = 0;
    virtual ObjectId AddTable(ObjectId document, ObjectId range, int rows, int columns) = 0;
    virtual ObjectId TableItem(ObjectId document, int index) = 0;  // 1-based, top level
    virtual void SetTitle(ObjectId document, const std::string& utf8) = 0;

    // Font of a range
    virtual void SetFontSize(ObjectId font, double points) = 0;
    virtual void SetFontColor(ObjectId font, long rgb) = 0;
    virtual void SetFontName(ObjectId font, const std::string& name) = 0;

    // Selection
    virtual ObjectId SelectionRange(ObjectId selection) = 0;
    virtual void TypeText(ObjectId selection, const std::string& utf8) = 0;
    // Word's Selection.EndKey(wdStory): the selection collapses to the end of
    // the document's main text, out of any table it stood in.
    virtual void EndKeyStory(ObjectId selection) = 0;

    // Table and cell
    virtual ObjectId TableCell(ObjectId table, int row, int column) = 0;  // 1-based
    virtual void SelectCell(ObjectId cell) = 0;
    virtual void SetCellText(ObjectId cell, const std::string& utf8) = 0;
    // Every cell's text at once, row by row (UTF-8); one call to the office.
    virtual void SetTableTexts(ObjectId table,
                               const std::vector<std::vector<std::string>>& rows) = 0;

    virtual void Release(ObjectId object) = 0;
};

// The module's one exported function.
using CreateOfficeConnection = IOfficeConnection* (*)();
inline constexpr const char* kCreateSymbol = "silvar_office_create";

}  // namespace silvar::office
