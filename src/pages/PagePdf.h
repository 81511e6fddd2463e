#pragma once
// The shown page saved as a PDF: the browser view's own PDF printing, so the
// text stays text (searchable, selectable), on A4 with the page's own margins
// (its style sheet's @page rule; never less than 10 mm, see page_margins.h).
#include <QMarginsF>
#include <QString>
#include <functional>

namespace silvar::ui {

class TMainFrame;

// The shown page's own margins in millimetres (its @page rule, at least
// 10 mm each side): a printout and a saved PDF both take them.
QMarginsF PageMarginsMm(const TMainFrame& frame);

// The name the save dialog proposes: "<maker> <model>.pdf" for a model, the
// page's title otherwise; characters no file name may hold become blanks.
QString ProposedPdfName(const QString& makerAndModel, const QString& pageTitle);

// Asks for the file (through the dialog seam) and writes the frame's shown
// page there as a PDF, under a temporary name renamed into place when
// complete. Returns at once; done, when given, is called with the written
// path (empty when cancelled or failed) once the view has printed. A
// failure is shown in a message naming the file.
void SavePageAsPdf(TMainFrame& frame, const QString& proposedName,
                   std::function<void(const QString& written)> done = {});

}  // namespace silvar::ui
