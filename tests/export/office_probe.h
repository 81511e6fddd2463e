#pragma once
// A second connection to a test's office, through UNO directly, that reads
// back what an export made: documents, their tables with cell texts and
// fonts, the options, and a document stored as a file.
#include <memory>
#include <string>
#include <vector>

namespace silvar::testing {

struct ProbeTable {
    int rows = 0, columns = 0;
    int width = 0;  // in 1/100 mm
    std::vector<std::vector<std::string>> cells;               // [row][column], UTF-8
    std::vector<std::vector<std::vector<ProbeTable>>> nested;  // tables inside each cell
};

struct ProbeFont {
    std::string name;
    double size = 0;
    long color = -1;  // 0xRRGGBB
    bool bold = false;
};

struct ProbeDocument {
    std::string title;
    std::vector<ProbeTable> tables;  // top level, in document order
    ProbeFont headerFont;            // of the first character of the first table's first cell
    ProbeFont gridFont;              // of the first character of the second table's first cell
};

class OfficeProbe {
public:
    OfficeProbe(const std::string& programDir, const std::string& pipeName);
    ~OfficeProbe();
    int TextDocumentCount();
    // The text documents, ordered by title.
    std::vector<ProbeDocument> Documents();
    bool Config(const std::string& path, const std::string& property);
    // Opens a new text document and tells whether spelling as you type is on in it.
    bool SpellOnlineInNewDocument();
    // Whether spelling as you type is on in the open document with the title.
    bool SpellOnlineIn(const std::string& title);
    // Stores the document with the title as an OpenDocument file; its content.xml.
    std::string StoredContentXml(const std::string& title, const std::string& folder);
    // Closes the window of every text document as the user's close button
    // does (the window's close command, the last one's included).
    void CloseEveryWindow();
    // Closes every text document without the office's close command, as
    // a document closed from another window or a macro would be.
    void CloseEveryDocument();
    // Quits the office as a user closing it would.
    void TerminateOffice();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace silvar::testing
