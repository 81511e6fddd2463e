#pragma once
// The running program takes a catalog that an install or an undo changed
// under it: the table reread, the tree shown anew (the tree the core built),
// the model count in the status line, the shown page rendered again from the
// new record or reloaded, the search's value lists refilled when next shown.
#include <memory>

namespace silvar::catalog {
class ModelTree;
}

namespace silvar::ui {

class TMainForm;

void TakeChangedCatalog(TMainForm* form, std::shared_ptr<catalog::ModelTree> tree);

}  // namespace silvar::ui
