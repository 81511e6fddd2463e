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
        // The sign of sizes is taken in a value (stored as "&#215;"), not in a name.
        {"Размер:", "84×45 мм", FieldKind::Parameter, nullptr},
        {"Модель:", "84×45", FieldKind::Model, "символ «×»"},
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

// A name is turned into a file name with affixes; it must fit 255 bytes with
// them. Cyrillic letters take two bytes in UTF-8.
TEST(RecordCheck, ANameTooLongForAFileNameIsRefusedInBytes) {
    auto letters = [](const char* letter, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += letter;
        return s;
    };
    struct Case {
        std::string text;
        FieldKind kind;
        bool refused;
    };
    const Case cases[] = {
        {letters("Я", 107), FieldKind::Model, false},
        {letters("Я", 108), FieldKind::Model, true},
        {letters("Я", 130), FieldKind::Model, true},
        {letters("Я", 130), FieldKind::Maker, true},
        {letters("a", 215), FieldKind::Maker, false},
        {letters("a", 216), FieldKind::Maker, true},
        {letters("Я", 130), FieldKind::Parameter, false},  // a value names no file
    };
    for (const Case& c : cases) {
        const auto refusal = RefusalOf("Модель:", c.text, c.kind);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.text.size() << " bytes";
        if (refusal) {
            EXPECT_NE(refusal->find("длиннее, чем может быть имя файла"), std::string::npos);
        }
    }
}

TEST(RecordCheck, AnEmptyNameAndTheDeleteQuestionSayWhich) {
    EXPECT_FALSE(MissingNameRefusal("Nokia", "3310"));
    EXPECT_NE(MissingNameRefusal("", "3310")->find("«Производитель»"), std::string::npos);
    EXPECT_NE(MissingNameRefusal("Nokia", "")->find("«Модель»"), std::string::npos);
    EXPECT_EQ(DeleteQuestion("Nokia", "3310", false),
              "Удалить запись «Nokia 3310» из каталога? Это нельзя отменить.");
    EXPECT_TRUE(DeleteQuestion("", "", true).starts_with("Удалить новую запись?"));
}

}  // namespace
}  // namespace silvar::editor
