#pragma once
// What the editor refuses to store: a text that Windows-1251 cannot hold, a
// maker or model that the tree cache cannot hold unchanged (a blank or TAB at
// its start, a CR or LF in it) and a model that cannot name its photo file.
// Refused texts are never changed to fit; the user is told which field holds
// what, and the record is not stored.
#include <optional>
#include <string>
#include <string_view>

namespace silvar::editor {

enum class FieldKind { Maker, Model, Parameter };

// The message (UTF-8) that refuses the text of a field, or nullopt when it can
// be stored. caption is the field's label as the editor shows it ("Модель:",
// UTF-8); text is what the field holds, UTF-8. An empty text is not refused.
std::optional<std::string> RefusalOf(std::string_view caption, std::string_view text,
                                     FieldKind kind);

}  // namespace silvar::editor
