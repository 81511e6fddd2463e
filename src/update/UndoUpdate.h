#pragma once
// "Отменить последнее обновление" of the settings menu: after the user's
// yes, the catalog and the files the last update replaced come back from its
// backup (on a thread of its own, the window painted meanwhile), and the
// program shows the old catalog.
namespace silvar::ui {

class TMainForm;

// Whether there is an update to undo (the menu item's enabled state).
bool CanUndoUpdate(TMainForm* form);
void UndoLastUpdateClick(TMainForm* form);

}  // namespace silvar::ui
