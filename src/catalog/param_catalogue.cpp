#include "catalog/param_catalogue.h"

#include <stdexcept>

#include "platform/text.h"

namespace silvar::catalog {
namespace {

struct Row {
    int id;
    const char* key;
    const char* caption;  // UTF-8 here; Windows-1251 once loaded
    int group;
};

constexpr Row kRows[] = {
    {0, "STANDART", "Стандарт", 1},
    {1, "YEAR", "Год выпуска", 1},
    {2, "MYSAR", "Уровень излучения (SAR)", 1},
    {3, "STOIMOST", "Ориентировочная цена ($)", 1},
    {4, "RAZMER", "Размер", 2},
    {5, "VES", "Вес", 2},
    {6, "KORPYS", "Корпус", 2},
    {7, "PANEL_TYPE", "Сменный корпус/панель", 2},
    {8, "ANTEN_TYPE", "Тип антены", 2},
    {9, "FORM_FACTOR", "Форм-фактор", 2},
    {10, "BATARY_TYPE", "Тип аккумулятора", 3},
    {11, "EMKOST", "Ёмкость", 3},
    {12, "WAIT_REGIM", "Режим ожидания", 3},
    {13, "TALCK_REGIM", "Режим разговора", 3},
    {14, "ZARAD_BATARY", "Заряд батареи", 3},
    {15, "DISPLAY_TYPE", "Тип дисплея", 4},
    {16, "DISPLAY_SIZE", "Разрешение дисплея", 4},
    {17, "DISPLAY_COLOR", "Цветность дисплея", 4},
    {18, "DISPLAY_STROK", "Отображает строк", 4},
    {19, "DISPLAY_ZASTAVKI", "Заставки для дисплея", 4},
    {20, "DISPLAY_LIHTS", "Подсветка", 4},
    {21, "MYMENU", "Меню", 4},
    {22, "RUS_MENU", "Русифицированное меню", 4},
    {23, "RUS_ENTER", "Русифицированный ввод", 4},
    {24, "CLOCK", "Часы", 5},
    {25, "CALENDAR", "Календарь", 5},
    {26, "BYDILNIK", "Будильник", 5},
    {27, "SEKYNDOMER", "Секундомер", 5},
    {28, "TAIMER", "Таймер", 5},
    {29, "KALKYLIATOR", "Калькулятор", 5},
    {30, "KONVERTOR_VALYT", "Конвертор валют", 5},
    {31, "GAME", "Игры", 5},
    {32, "ZAPISNAIA_BOOK", "Записная книжка", 5},
    {33, "ORGANAIZER", "Органайзер", 5},
    {34, "VOISE_NABOR", "Голосовой набор", 5},
    {35, "VOISE_YPR", "Голосовое управление", 5},
    {36, "DIKTOFON", "Диктофон", 5},
    {37, "SPEAK_VOISE", "Громкая связь", 5},
    {38, "PROFILI_USER", "Профили пользователя", 5},
    {39, "FAST_TEXT", "Быстрый набор текста", 5},
    {40, "SEND_DATA", "Передача данных/факсов", 5},
    {41, "MODEM", "Встроенный модем", 5},
    {42, "IK_PORT", "ИК-порт", 5},
    {43, "MYEMAIL", "Email клиент", 5},
    {44, "CONNECT_PC", "Связь с ПК", 5},
    {45, "MEMORY", "Встроенная память", 5},
    {46, "TONOV_VIZ", "Тонов вызова", 6},
    {47, "MELODY_VIZ", "Мелодий вызова", 6},
    {48, "MY_MELODY", "Своих мелодий", 6},
    {49, "RED_MELODY", "Редактор мелодий", 6},
    {50, "SEND_MELODY", "Приём/отправка мелодий", 6},
    {51, "POLYF_MELODY", "Полифонические мелодии", 6},
    {52, "VIBRO_RING", "Виброзвонок", 6},
    {53, "MYSMS", "SMS", 7},
    {54, "MYEMS", "EMS", 7},
    {55, "MYMMS", "MMS", 7},
    {56, "MYWAP", "WAP", 7},
    {57, "MYGPRS", "GPRS", 7},
    {58, "MYHSCSD", "HSCSD", 7},
    {59, "MYGPS", "GPS", 7},
    {60, "MYBLUETOOTH", "Bluetooth", 7},
    {61, "MYJAVA", "Java", 7},
    {62, "FM_RADIO", "FM-радио", 8},
    {63, "MP3_PLAYER", "MP3-плеер", 8},
    {64, "FOTOCAMERA", "Цифровая фотокамера", 8},
    {65, "VIDEOCAMERA", "Цифровая видеокамера", 8},
    {66, "SMARTPHONE", "Смартфон", 8},
};
static_assert(sizeof kRows / sizeof kRows[0] == kParamCount);

constexpr const char* kGroups[kGroupCount] = {
    "Общие сведения:",
    "Внешнии характиристики:",
    "Аккумулятор и время работы:",
    "Дисплей и меню:",
    "Функции:",
    "Вызов:",
    "Поддержка технологий:",
    "Прочее:",
};

std::string W(const char* utf8) { return text::Utf8ToCp1251(utf8); }

// The frames' row labels in row order (maker, model, parameter 0..66), UTF-8 here.
constexpr const char* kFrameRowLabels[] = {
    "Производитель:",
    "Модель:",
    "Стандарт:",
    "Год выпуска:",
    "Уровень излучения (SAR):",
    "Ориентировочная цена:",
    "Размер:",
    "Вес:",
    "Корпус:",
    "Сменный корпус / панель:",
    "Тип антены:",
    "Форм-фактор:",
    "Тип аккумулятора:",
    "Ёмкость:",
    "Режим ожидания:",
    "Режим разговора:",
    "Заряд батареи:",
    "Тип дисплея:",
    "Разрешение дисплея:",
    "Цветность дисплея:",
    "Отображает строк:",
    "Заставки для дисплея:",
    "Подсветка:",
    "Меню:",
    "Русифицированное меню:",
    "Русифицированный ввод:",
    "Часы:",
    "Календарь:",
    "Будильник:",
    "Секундомер:",
    "Таймер:",
    "Калькулятор:",
    "Конвертор валют:",
    "Игры:",
    "Записная книжка:",
    "Органайзер:",
    "Голосовой набор:",
    "Голосовое управление:",
    "Диктофон:",
    "Громкая связь:",
    "Профили пользователя:",
    "Быстрый набор текста:",
    "Передача данных/файлов:",
    "Встроенный модем:",
    "ИК - порт:",
    "Email клиент:",
    "Связь с ПК:",
    "Встроенная память:",
    "Тонов вызова:",
    "Мелодий вызова:",
    "Своих мелодий:",
    "Редактор мелодий:",
    "Приём / отправка мелодий:",
    "Полифонические мелодии:",
    "Виброзвонок:",
    "SMS:",
    "EMS:",
    "MMS:",
    "WAP:",
    "GPRS:",
    "HSCSD:",
    "GPS:",
    "BLUETOOTH:",
    "JAVA:",
    "FM - радио:",
    "MP3 - плеер:",
    "Цифровая фотокамера:",
    "Цифровая видеокамера:",
    "Сматрфон:",
};

}  // namespace

const std::vector<ParamInfo>& Params() {
    static const std::vector<ParamInfo> params = [] {
        std::vector<ParamInfo> v;
        for (const auto& r : kRows) v.push_back({r.id, r.key, W(r.caption), r.group});
        return v;
    }();
    return params;
}

const ParamInfo& Param(int id) {
    if (id < 0 || id >= kParamCount) throw std::out_of_range("parameter number out of range");
    return Params()[static_cast<size_t>(id)];
}

const std::vector<std::string>& FrameRowLabels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (const char* l : kFrameRowLabels) out.push_back(W(l));
        return out;
    }();
    return labels;
}

const std::string& GroupCaption(int group) {
    static const std::vector<std::string> groups = [] {
        std::vector<std::string> v;
        for (const char* g : kGroups) v.push_back(W(g));
        return v;
    }();
    if (group < 1 || group > kGroupCount) throw std::out_of_range("group out of range");
    return groups[static_cast<size_t>(group - 1)];
}

const std::vector<std::string>& ParamKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> v{"FIRM", "MODEL"};
        for (const auto& p : Params()) v.push_back(p.key);
        return v;
    }();
    return keys;
}

const std::vector<std::string>& ParamCaptions() {
    static const std::vector<std::string> captions = [] {
        std::vector<std::string> v{W("Фотография"), W("Производитель"), W("Модель")};
        for (const auto& p : Params()) v.push_back(p.caption);
        return v;
    }();
    return captions;
}

std::string EditorFieldName(int id) { return "Edit" + std::to_string(id + 1); }
std::string SearchFieldName(int id) { return "ComboBox" + std::to_string(id + 3); }

}  // namespace silvar::catalog
