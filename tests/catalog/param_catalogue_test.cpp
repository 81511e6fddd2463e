// The parameter catalogue: its size, order and a few rows checked against the
// table it is written from.
#include "catalog/param_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "support/temp_dir.h"

namespace silvar::catalog {
namespace {

using silvar::testing::W;

TEST(ParamCatalogue, SixtySevenParametersNumberedInOrderWithUniqueKeys) {
    ASSERT_EQ(Params().size(), 67u);
    std::set<std::string> keys;
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(Params()[i].id, i);
        EXPECT_EQ(&Param(i), &Params()[i]);
        keys.insert(Params()[i].key);
    }
    EXPECT_EQ(keys.size(), 67u);
    EXPECT_THROW(Param(-1), std::out_of_range);
    EXPECT_THROW(Param(67), std::out_of_range);
}

TEST(ParamCatalogue, KeysAndCaptionsListsAreShiftedByTwoAndThree) {
    const auto& keys = ParamKeys();
    const auto& captions = ParamCaptions();
    ASSERT_EQ(keys.size(), 69u);
    ASSERT_EQ(captions.size(), 70u);
    EXPECT_EQ(keys[0], "FIRM");
    EXPECT_EQ(keys[1], "MODEL");
    EXPECT_EQ(captions[0], W("Фотография"));
    EXPECT_EQ(captions[1], W("Производитель"));
    EXPECT_EQ(captions[2], W("Модель"));
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(keys[i + 2], Param(i).key);
        EXPECT_EQ(captions[i + 3], Param(i).caption);
    }
}

struct Row {
    int id;
    const char* key;
    const char* caption;
    int group;
    const char* edit;
    const char* combo;
};

class CatalogueRow : public ::testing::TestWithParam<Row> {};

TEST_P(CatalogueRow, MatchesTheTable) {
    const auto& r = GetParam();
    const auto& p = Param(r.id);
    EXPECT_EQ(p.key, r.key);
    EXPECT_EQ(p.caption, W(r.caption));
    EXPECT_EQ(p.group, r.group);
    EXPECT_EQ(EditorFieldName(r.id), r.edit);
    EXPECT_EQ(SearchFieldName(r.id), r.combo);
}

const Row kRows[] = {
    {0, "STANDART", "Стандарт", 1, "Edit1", "ComboBox3"},
    {3, "STOIMOST", "Ориентировочная цена ($)", 1, "Edit4", "ComboBox6"},
    {4, "RAZMER", "Размер", 2, "Edit5", "ComboBox7"},
    {11, "EMKOST", "Ёмкость", 3, "Edit12", "ComboBox14"},
    {13, "TALCK_REGIM", "Режим разговора", 3, "Edit14", "ComboBox16"},
    {23, "RUS_ENTER", "Русифицированный ввод", 4, "Edit24", "ComboBox26"},
    {24, "CLOCK", "Часы", 5, "Edit25", "ComboBox27"},
    {30, "KONVERTOR_VALYT", "Конвертор валют", 5, "Edit31", "ComboBox33"},
    {31, "GAME", "Игры", 5, "Edit32", "ComboBox34"},
    {45, "MEMORY", "Встроенная память", 5, "Edit46", "ComboBox48"},
    {46, "TONOV_VIZ", "Тонов вызова", 6, "Edit47", "ComboBox49"},
    {50, "SEND_MELODY", "Приём/отправка мелодий", 6, "Edit51", "ComboBox53"},
    {52, "VIBRO_RING", "Виброзвонок", 6, "Edit53", "ComboBox55"},
    {53, "MYSMS", "SMS", 7, "Edit54", "ComboBox56"},
    {62, "FM_RADIO", "FM-радио", 8, "Edit63", "ComboBox65"},
    {66, "SMARTPHONE", "Смартфон", 8, "Edit67", "ComboBox69"},
};

INSTANTIATE_TEST_SUITE_P(SpotChecks, CatalogueRow, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.key); });

TEST(ParamCatalogue, GroupsHoldTheirRunsOfParameters) {
    std::map<int, int> perGroup;
    int lastGroup = 1;
    for (const auto& p : Params()) {
        EXPECT_GE(p.group, lastGroup) << p.key;  // groups follow each other in id order
        lastGroup = p.group;
        ++perGroup[p.group];
    }
    EXPECT_EQ(perGroup, (std::map<int, int>{
                            {1, 4}, {2, 6}, {3, 5}, {4, 9}, {5, 22}, {6, 7}, {7, 9}, {8, 5}}));

    EXPECT_EQ(GroupCaption(1), W("Общие сведения:"));
    EXPECT_EQ(GroupCaption(2), W("Внешнии характиристики:"));
    EXPECT_EQ(GroupCaption(3), W("Аккумулятор и время работы:"));
    EXPECT_EQ(GroupCaption(8), W("Прочее:"));
    EXPECT_THROW(GroupCaption(0), std::out_of_range);
    EXPECT_THROW(GroupCaption(9), std::out_of_range);
}

// The frames' own row labels: where they differ from the captions, and the
// place of each (maker, model, then parameter n at n+2).
TEST(FrameRowLabels, TheFramesOwnTextsInRowOrder) {
    const auto& labels = FrameRowLabels();
    ASSERT_EQ(labels.size(), 2u + kParamCount);
    const std::pair<size_t, const char*> cases[] = {
        {0, "Производитель:"},
        {1, "Модель:"},
        {2 + 0, "Стандарт:"},
        {2 + 3, "Ориентировочная цена:"},
        {2 + 7, "Сменный корпус / панель:"},
        {2 + 24, "Часы:"},
        {2 + 40, "Передача данных/файлов:"},
        {2 + 46, "Тонов вызова:"},
        {2 + 52, "Виброзвонок:"},
        {2 + 42, "ИК - порт:"},
        {2 + 60, "BLUETOOTH:"},
        {2 + 61, "JAVA:"},
        {2 + 66, "Сматрфон:"},
    };
    for (const auto& [row, text] : cases) EXPECT_EQ(labels[row], W(text)) << row;
    for (const auto& l : labels) EXPECT_EQ(l.back(), ':') << "every label ends in a colon";
}

}  // namespace
}  // namespace silvar::catalog
