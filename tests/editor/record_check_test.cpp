// What the editor refuses to store, and the message that names the field.
#include "editor/record_check.h"

#include <gtest/gtest.h>

namespace silvar::editor {
namespace {

TEST(RecordCheck, RefusesWhatTheCatalogCannotHoldAndNamesTheField) {
    struct Case {
        const char* caption;
        const char* text;
        FieldKind kind;
        const char* refusal;  // a part of the message, or nullptr when accepted
    };
    const Case cases[] = {
        {"Производитель:", "Nokia", FieldKind::Maker, nullptr},
        {"Производитель:", "", FieldKind::Maker, nullptr},
        {"Модель:", "8210 / 8250", FieldKind::Maker, nullptr},  // a maker names no file
        {"Модель:", "Ёлка-3 (бета)", FieldKind::Model, nullptr},
        {"Стандарт:", " GSM\t900 ", FieldKind::Parameter, nullptr},  // values keep blanks
        {"Стандарт:", "a\nb", FieldKind::Parameter, nullptr},
        {"Производитель:", " Nokia", FieldKind::Maker,
         "Поле «Производитель»: название не может начинаться"},
        {"Производитель:", "\tNokia", FieldKind::Maker, "начинаться с пробела или табуляции"},
        {"Модель:", "33\r10", FieldKind::Model,
         "Поле «Модель»: название не может содержать перевод строки"},
        {"Модель:", "3310\n", FieldKind::Model, "перевод строки"},
        {"Модель:", "a/b", FieldKind::Model, "«a/b» не годится как имя файла фотографии"},
        {"Модель:", "a\\b", FieldKind::Model, "имя файла"},
        {"Модель:", "..", FieldKind::Model, "имя файла"},
        {"Модель:", "Nokia \x01", FieldKind::Model, "имя файла"},
        {"Модель:", "3310 ✓", FieldKind::Model,
         "Поле «Модель»: символ «✓» нельзя сохранить в кодировке Windows-1251"},
        {"Стандарт:", "GSM 中", FieldKind::Parameter, "Поле «Стандарт»: символ «中»"},
        {"Стандарт:", "😀", FieldKind::Parameter, "символ «😀»"},
    };
    for (const Case& c : cases) {
        const auto refusal = RefusalOf(c.caption, c.text, c.kind);
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << c.text << ": " << refusal.value_or("");
            continue;
        }
        ASSERT_TRUE(refusal) << c.text;
        EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        EXPECT_TRUE(refusal->ends_with("Запись не сохранена.")) << *refusal;
    }
}

}  // namespace
}  // namespace silvar::editor
