#include "editor/pending_edits.h"

namespace silvar::editor {

bool PendingEdits::NameChanged(const std::vector<std::string>& now) const {
    for (size_t i = 0; i < 2; ++i) {
        const std::string none;
        const std::string& before = i < shown_.size() ? shown_[i] : none;
        const std::string& after = i < now.size() ? now[i] : none;
        if (before != after) return true;
    }
    return false;
}

}  // namespace silvar::editor
