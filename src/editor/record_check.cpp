#include "editor/record_check.h"

#include <algorithm>

#include "catalog/file_name_limit.h"
#include "catalog/model_tree.h"
#include "catalog/param_value.h"
#include "catalog/phone_record.h"
#include "platform/text.h"

namespace silvar::editor {
namespace {

// The field's name in a message: its label without the closing colon.
std::string FieldName(std::string_view caption) {
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' '))
        caption.remove_suffix(1);
    while (!caption.empty() && caption.front() == ' ') caption.remove_prefix(1);
    return "Поле «" + std::string(caption) + "»";
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// The first character of the text that Windows-1251 has no byte for (for a
// parameter value, the sign "×" is stored as a reference and fits).
std::string FirstUnencodable(std::string_view text, FieldKind kind) {
    for (size_t i = 0; i < text.size();) {
        const size_t n =
            std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view ch = text.substr(i, n);
        const bool fits =
            kind == FieldKind::Parameter ? catalog::TypedValueFits(ch) : text::FitsCp1251(ch);
        if (!fits) return std::string(ch);
        i += n;
    }
    return {};
}

const char kNotStored[] = " Запись не сохранена.";

}  // namespace

std::optional<std::string> RefusalOf(std::string_view caption, std::string_view text,
                                     FieldKind kind) {
    if (text.empty()) return std::nullopt;
    const bool fits =
        kind == FieldKind::Parameter ? catalog::TypedValueFits(text) : text::FitsCp1251(text);
    if (!fits) {
        return FieldName(caption) + ": символ «" + FirstUnencodable(text, kind) +
               "» нельзя сохранить в кодировке Windows-1251." + kNotStored;
    }
    if (kind == FieldKind::Parameter) return std::nullopt;
    const std::string cp1251 = text::Utf8ToCp1251(text);
    if (!catalog::TreeCacheCanHold(cp1251)) {
        const bool atStart = cp1251.front() == ' ' || cp1251.front() == '\t';
        return FieldName(caption) +
               (atStart ? ": название не может начинаться с пробела или табуляции."
                        : ": название не может содержать перевод строки.") +
               kNotStored;
    }
    if (kind == FieldKind::Model && !catalog::IsPlainFileName(cp1251)) {
        return FieldName(caption) + ": «" + std::string(text) +
               "» не годится как имя файла фотографии (в названии не может быть «/», «\\» и "
               "управляющих символов, оно не может быть «.» или «..»)." +
               kNotStored;
    }
    if (!catalog::FileSystemCanHoldName(cp1251)) {
        return FieldName(caption) + ": название длиннее, чем может быть имя файла (" +
               std::to_string(text.size()) + " байт в UTF-8, можно не больше " +
               std::to_string(catalog::kLongestNamePartBytes) +
               "; русская буква занимает два байта)." + kNotStored;
    }
    return std::nullopt;
}

std::optional<std::string> MissingNameRefusal(std::string_view maker, std::string_view model) {
    const char* empty = maker.empty() ? "Производитель" : model.empty() ? "Модель" : nullptr;
    if (!empty) return std::nullopt;
    return std::string("Поле «") + empty + "» не заполнено: у модели в каталоге должны быть " +
           "производитель и название." + kNotStored;
}

std::string IncompletePictureQuestion(std::string_view path) {
    return "Рисунок в файле «" + std::string(path) +
           "» неполный: файл обрывается раньше конца рисунка, и его недостающая часть будет "
           "пустой или серой. Всё равно взять этот рисунок?";
}

std::string DeleteQuestion(std::string_view maker, std::string_view model, bool inserting) {
    if (inserting) return "Удалить новую запись? Она ещё не сохранена, введённое будет потеряно.";
    return "Удалить запись «" + std::string(maker) + " " + std::string(model) +
           "» из каталога? Это нельзя отменить.";
}

}  // namespace silvar::editor
