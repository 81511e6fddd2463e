#pragma once
// Whether the editor holds edits the catalog has not stored: the texts its
// boxes showed when they last followed the current record are remembered,
// and an edit is pending when a box now shows another text or a photo was
// chosen or removed. Only what the user changed counts: a value the memo
// holds in an older form (a raw " x ") is not an edit until it is typed over.
#include <string>
#include <vector>

namespace silvar::editor {

class PendingEdits {
public:
    // The boxes' texts in a fixed order: maker, model, then the parameters.
    void Remember(std::vector<std::string> shown) { shown_ = std::move(shown); }
    // Some box shows another text than remembered, or a photo waits.
    bool Pending(const std::vector<std::string>& now, bool photoPending) const {
        return photoPending || now != shown_;
    }
    // The maker or the model box shows another text than remembered: the
    // tree must follow a store.
    bool NameChanged(const std::vector<std::string>& now) const;

private:
    std::vector<std::string> shown_;
};

}  // namespace silvar::editor
