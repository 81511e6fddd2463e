#include "export/card_export.h"

#include <chrono>
#include <thread>

namespace silvar::exporting {
namespace {

// Steps 3 to 10 and the card's content.
void FillDocument(TWordApplication& WordApplication1, TWordDocument& WordDocument1,
                  TWordFont& WordFont1, const ModelCard& card) {
    // The document Documents.Add returns, not "the first document": other
    // open documents are never touched.
    const TWordObject document = WordApplication1.DocumentsAdd();
    TWordSelection selection = WordApplication1.Selection();
    WordDocument1.ConnectTo(document);
    WordApplication1.SetCheckSpellingAsYouType(false);
    WordApplication1.SetCheckGrammarAsYouType(false);

    WordFont1.ConnectTo(WordDocument1.SentencesLastFont(WordApplication1));
    WordFont1.SetSize(WordApplication1, kCardFontSize);
    WordFont1.SetColor(WordApplication1, kCardFontColor);
    WordFont1.SetName(WordApplication1, std::string(kCardFontName));

    TWordTables tables = WordDocument1.Tables(WordApplication1);
    tables.Add(selection.Range(), kHeaderRows, kHeaderColumns);
    for (int c = 1; c <= kHeaderColumns; ++c) {
        tables.Item(1).Cell(1, c).Select();
        selection.TypeText(std::string(kHeaderTexts[c - 1]));
    }
    // The grid goes below the heading table, not into the third heading's
    // cell where the typing left the selection: full width, each heading
    // above its two columns (caption, value).
    selection.EndKeyStory();
    TWordTable grid = tables.Add(selection.Range(), kGridRows, kGridColumns);

    if (!card.HasModel()) return;  // the grid stays empty
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : card.grid) rows.emplace_back(row.begin(), row.end());
    grid.SetTexts(rows);
    WordDocument1.SetTitle(WordApplication1, card.title);
}

}  // namespace

void ExportModelCard(TWordApplication& WordApplication1, TWordDocument& WordDocument1,
                     TWordFont& WordFont1, const ModelCard& card) {
    WordApplication1.Connect();
    WordApplication1.SetVisible(true);
    // The window shows the finished card instead of every step of its making.
    WordApplication1.SetScreenUpdating(false);
    try {
        FillDocument(WordApplication1, WordDocument1, WordFont1, card);
    } catch (...) {
        try {
            WordApplication1.SetScreenUpdating(true);
        } catch (...) {
        }
        throw;
    }
    WordApplication1.SetScreenUpdating(true);
}

void QuitOffice(TWordApplication& WordApplication1) {
    try {
        WordApplication1.Quit(false);
        WordApplication1.Disconnect();
    } catch (...) {
        try {
            WordApplication1.Disconnect();
        } catch (...) {
        }
        throw;
    }
}

void LeaveOffice(TWordApplication& WordApplication1) {
    if (!WordApplication1.Connected()) return;
    try {
        if (WordApplication1.DocumentCount() == 0) {
            WordApplication1.Quit(false);
            WordApplication1.Disconnect();
            return;
        }
    } catch (...) {
        // An office gone meanwhile, or one that will not quit: let it be.
    }
    WordApplication1.Disconnect();
}

bool EndOfficeIfEmpty(TWordApplication& WordApplication1) {
    // The closing document is counted until its close is through.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!WordApplication1.Connected()) return false;
        if (WordApplication1.DocumentCount() == 0) {
            QuitOffice(WordApplication1);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace silvar::exporting
