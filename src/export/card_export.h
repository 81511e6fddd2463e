#pragma once
// The export's steps in their order, over the three components: a visible
// office, a new document, spelling and grammar checks as you type off, the
// card's font on the document's last sentence, the 1 x 3 header table with
// the group headings, the 6 x 6 grid added below the header table (full
// width, two columns under each heading), and the model's values in that grid.
#include "export/WordApplication.h"
#include "export/model_card.h"

namespace silvar::exporting {

// Connects WordApplication1 first; throws OfficeUnavailable when the office
// cannot be reached (nothing else has happened then), Error for a later
// failure of the office. WordDocument1 and WordFont1 stay attached to this
// export's document and font.
void ExportModelCard(TWordApplication& WordApplication1, TWordDocument& WordDocument1,
                     TWordFont& WordFont1, const ModelCard& card);

// The quit event's steps: the office quits without saving, the connection
// ends; on an error the connection ends all the same and the error is thrown.
void QuitOffice(TWordApplication& WordApplication1);

// The program's end: an office that holds no document any more (the user
// has closed every card) is ended, one that holds a document stays open
// with it; either way the connection ends. Nothing happens when not connected.
void LeaveOffice(TWordApplication& WordApplication1);

// After a document was closed: an office left with none (the user closed
// its last window) is ended, since the program's connection alone keeps
// it running. Waits a moment for the closing document to go; true when it
// ended the office.
bool EndOfficeIfEmpty(TWordApplication& WordApplication1);

}  // namespace silvar::exporting
