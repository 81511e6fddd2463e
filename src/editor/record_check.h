#pragma once
// What the editor refuses to store: a text that Windows-1251 cannot hold
// (a parameter's "×" excepted, stored as "&#215;"), a maker or model that the
// tree cache cannot hold unchanged (a blank or TAB at its start, a CR or LF in
// it) or that is too long for a file name (FileSystemCanHoldName), and a model
// that cannot name its photo file.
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

// The message (UTF-8) that refuses to store a record whose maker or model is
// empty, naming the empty field; nullopt when both are there.
std::optional<std::string> MissingNameRefusal(std::string_view maker, std::string_view model);

// The question asked before unstored edits would be dropped (UTF-8).
inline constexpr std::string_view kSaveChangesQuestion = "Сохранить изменения?";

// The question asked before a picture file that breaks off is taken as a
// photo (UTF-8; the path as the user chose it).
std::string IncompletePictureQuestion(std::string_view path);

// The question asked before a delete (UTF-8): the record's maker and model
// (UTF-8), or the new record not yet stored when one is being inserted.
std::string DeleteQuestion(std::string_view maker, std::string_view model, bool inserting);

}  // namespace silvar::editor
