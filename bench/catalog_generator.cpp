#include "catalog_generator.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace silvar::bench {
namespace {

// splitmix64: a good, stateless mix of (seed, index, salt).
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Rng {
    uint64_t state;
    Rng(uint32_t seed, int index, uint64_t salt)
        : state(Mix((static_cast<uint64_t>(seed) << 40) ^ (static_cast<uint64_t>(index) << 8) ^
                    salt)) {}
    uint64_t Next() { return state = Mix(state); }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

std::string W(const std::string& utf8) { return text::Utf8ToCp1251(utf8); }

std::vector<std::string> Ws(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* s : utf8) out.push_back(W(s));
    return out;
}

// Makers with the style of their model names.
enum class Style { Digits, LetterDigits, Prefixed, Named };
struct Maker {
    const char* name;
    Style style;
    const char* prefix;  // letters for LetterDigits / Prefixed
};

constexpr Maker kMakers[] = {
    {"Nokia", Style::Digits, ""},
    {"Siemens", Style::LetterDigits, "CMSAS"},
    {"Motorola", Style::LetterDigits, "CVETA"},
    {"Samsung", Style::Prefixed, "SGH-"},
    {"Sony Ericsson", Style::LetterDigits, "TKPZS"},
    {"Alcatel", Style::Prefixed, "OT-"},
    {"Philips", Style::Named, ""},
    {"Panasonic", Style::Prefixed, "GD"},
    {"LG", Style::Prefixed, "G"},
    {"Sagem", Style::Prefixed, "my"},
    {"NEC", Style::Prefixed, "N"},
    {"Mitsubishi", Style::Prefixed, "Trium "},
    {"Ericsson", Style::LetterDigits, "TRA"},
    {"Benefon", Style::Named, ""},
    {"Bosch", Style::Digits, ""},
    {"Sendo", Style::LetterDigits, "SMX"},
    {"Sharp", Style::Prefixed, "GX"},
    {"Kyocera", Style::Prefixed, "KX"},
    {"Pantech", Style::Prefixed, "G"},
    {"Telit", Style::Prefixed, "GM"},
    {"Maxon", Style::Prefixed, "MX-"},
    {"Haier", Style::Prefixed, "M"},
    {"Fly", Style::Prefixed, "MX"},
    {"VK Mobile", Style::Prefixed, "VK"},
    {"BenQ", Style::LetterDigits, "MSA"},
    {"Voxtel", Style::Prefixed, "RX"},
    {"Сотовик", Style::Named, ""},
    {"Вертекс", Style::Prefixed, "В-"},
    {"Телеком-Сервис", Style::Prefixed, "ТС-"},
    {"Eastcom", Style::Prefixed, "EG"},
};
constexpr int kMakerCount = static_cast<int>(std::size(kMakers));

const char* const kNamedWords[] = {"Savvy", "Fisio", "Ozeo",  "Xenium", "Azalis", "Genie", "Twist",
                                   "Q",     "Vega",  "Track", "Esc!",   "Лидер",  "Гранит"};
const char* const kSuffixes[] = {"", "i", "c", "a", "s", " Plus", " Pro", " Mini"};

// Maker of model i: weight 1/(rank+1), so Nokia and Siemens hold the most.
int MakerOf(uint32_t seed, int index) {
    static const std::array<double, kMakerCount> cumulative = [] {
        std::array<double, kMakerCount> c{};
        double sum = 0;
        for (int r = 0; r < kMakerCount; ++r) sum += 1.0 / (r + 1);
        double acc = 0;
        for (int r = 0; r < kMakerCount; ++r) c[r] = (acc += 1.0 / (r + 1) / sum);
        return c;
    }();
    Rng rng(seed, index, 1);
    const double u = static_cast<double>(rng.Next() >> 11) / 9007199254740992.0;
    for (int r = 0; r < kMakerCount; ++r)
        if (u < cumulative[r]) return r;
    return kMakerCount - 1;
}

// Unique per index: the number and suffix come from the index itself.
std::string ModelName(const Maker& maker, uint32_t seed, int index) {
    Rng rng(seed, index, 2);
    const int number = index % 9000 + 1000;
    const int variant = index / 9000;
    std::string name;
    switch (maker.style) {
        case Style::Digits:
            name = std::to_string(number);
            break;
        case Style::LetterDigits: {
            std::string letters = maker.prefix;
            name = std::string(
                1, letters[static_cast<size_t>(rng.Below(static_cast<int>(letters.size())))]);
            name += std::to_string(number);
            break;
        }
        case Style::Prefixed:
            name = std::string(maker.prefix) + std::to_string(number);
            break;
        case Style::Named:
            name = std::string(kNamedWords[rng.Below(static_cast<int>(std::size(kNamedWords)))]) +
                   " " + std::to_string(number);
            break;
    }
    name += kSuffixes[variant % std::size(kSuffixes)];
    if (variant >= static_cast<int>(std::size(kSuffixes)))
        name += " " + std::to_string(variant / std::size(kSuffixes) + 1);
    return W(name);
}

const std::vector<std::string>& YesNo() {
    static const auto v = Ws({"есть", "нет", "есть", "есть", "нет"});
    return v;
}

// Pools of values for every parameter; a few parameters are built from numbers.
const std::vector<std::vector<std::string>>& Pools() {
    static const std::vector<std::vector<std::string>> pools = [] {
        std::vector<std::vector<std::string>> p(catalog::kParamCount);
        p[0] = Ws({"GSM 900/1800", "GSM 900/1800/1900", "GSM 900", "GSM 850/900/1800/1900",
                   "CDMA 800", "GSM 900/1800, GPRS"});
        p[6] = Ws({"пластик", "металл", "пластик, резиновые вставки", "магниевый сплав"});
        p[7] = Ws({"есть", "нет", "сменные панели Xpress-on", "нет"});
        p[8] = Ws({"встроенная", "внешняя", "выдвижная", "встроенная"});
        p[9] = Ws({"моноблок", "раскладушка", "слайдер", "поворотный", "моноблок"});
        p[10] = Ws({"Li-Ion", "Li-Pol", "NiMH", "Li-Ion"});
        p[15] = Ws({"TFT", "STN", "CSTN", "монохромный", "OLED", "TFD"});
        p[17] = Ws({"65 536 цветов", "4096 цветов", "262 144 цвета", "256 цветов", "монохромный"});
        p[19] = Ws({"есть", "нет", "анимированные", "загружаемые"});
        p[20] = Ws({"есть", "зелёная", "голубая", "белая", "оранжевая"});
        p[21] = Ws({"графическое, пиктограммы", "текстовое", "графическое, анимированное"});
        p[22] = Ws({"есть", "нет", "есть", "есть"});
        p[23] = Ws({"есть", "T9", "нет", "есть, T9"});
        p[31] = Ws({"3 игры", "Snake II", "Java-игры", "нет", "5 игр", "Space Impact, Bantumi"});
        p[32] =
            Ws({"500 номеров", "1000 записей", "250 номеров", "на SIM-карте", "2000 контактов"});
        p[33] = Ws({"есть", "нет", "календарь, задачи, заметки"});
        p[40] = Ws({"есть", "нет", "9,6 кбит/с", "14,4 кбит/с, факс"});
        p[42] = Ws({"есть", "нет", "IrDA 1.2"});
        p[44] = Ws({"кабель, ИК-порт", "USB-кабель", "Bluetooth, кабель", "нет"});
        p[45] = Ws({"нет", "1 МБ", "4 МБ", "32 МБ", "64 МБ"});
        p[50] = Ws({"есть", "нет", "SMS, EMS", "WAP, MMS"});
        p[51] = Ws({"нет", "4 голоса", "16 голосов", "32 голоса", "40 голосов"});
        p[53] = Ws({"есть", "есть, до 459 символов", "есть, T9"});
        p[56] = Ws({"нет", "WAP 1.1", "WAP 1.2.1", "WAP 2.0 xHTML"});
        p[57] = Ws({"нет", "class 8", "class 10", "class 12"});
        p[61] = Ws({"нет", "MIDP 1.0", "MIDP 2.0", "MIDP 2.0, CLDC 1.1"});
        p[64] = Ws({"нет", "есть, 640&#215;480", "есть, 352&#215;288", "VGA (640&#215;480)",
                    "1,3 Мпикс (1280&#215;1024)"});
        p[65] = Ws({"нет", "нет", "есть, 176&#215;144", "есть, 3GP"});
        for (int n : {24, 25, 26, 27, 28, 29, 30, 34, 35, 36, 37, 38, 39,
                      41, 43, 49, 52, 54, 55, 58, 59, 60, 62, 63, 66})
            p[static_cast<size_t>(n)] = YesNo();
        return p;
    }();
    return pools;
}

std::string Value(int param, Rng& rng, int makerRank) {
    switch (param) {
        case 1:
            return std::to_string(rng.Between(1998, 2005));
        case 2:
            return W("0," + std::to_string(rng.Between(20, 99)) + " Вт/кг");
        case 3:
            return std::to_string(rng.Between(8, 90) * 10);
        case 4:
            return std::to_string(rng.Between(80, 135)) + "&#215;" +
                   std::to_string(rng.Between(40, 55)) + "&#215;" +
                   std::to_string(rng.Between(14, 28)) + W(" мм");
        case 5:
            return W(std::to_string(rng.Between(62, 160)) + " г");
        case 11:
            return W(std::to_string(rng.Between(50, 130) * 10) + " мАч");
        case 12:
            return W("до " + std::to_string(rng.Between(100, 400)) + " ч");
        case 13:
            return W("до " + std::to_string(rng.Between(2, 7)) + " ч " +
                     std::to_string(rng.Between(0, 5) * 10) + " мин");
        case 14:
            return W(std::to_string(rng.Between(1, 3)) + " ч");
        case 16: {
            static const char* const kRes[] = {"96&#215;65",   "101&#215;64",  "128&#215;128",
                                               "128&#215;160", "176&#215;208", "176&#215;220"};
            return W(std::string(kRes[rng.Below(6)]) + " пикселей");
        }
        case 18:
            return W(std::to_string(rng.Between(3, 10)) + " строк");
        case 46:
            return W(std::to_string(rng.Between(10, 60)) + " тонов");
        case 47:
            return W(std::to_string(rng.Between(10, 40)) + " мелодий");
        case 48:
            return makerRank % 3 ? W("до " + std::to_string(rng.Between(5, 20))) : W("нет");
        default: {
            const auto& pool = Pools()[static_cast<size_t>(param)];
            if (pool.empty()) return {};
            // One value in forty is left empty, as unfilled fields are in a real catalog.
            if (rng.Below(40) == 0) return {};
            return pool[static_cast<size_t>(rng.Below(static_cast<int>(pool.size())))];
        }
    }
}

// A GIF file: header, a small palette and image data of the given size.
std::string Photo(Rng& rng, size_t size) {
    std::string gif = "GIF89a";
    gif += std::string("\x60\x00\x80\x00\xF7\x00\x00", 7);
    while (gif.size() + 1 < size) gif += static_cast<char>(rng.Next() & 0xFF);
    gif += ';';
    return gif;
}

}  // namespace

CatalogGenerator::CatalogGenerator(CatalogOptions options) : options_(options) {}

const std::vector<std::string>& CatalogGenerator::Makers() {
    static const std::vector<std::string> makers = [] {
        std::vector<std::string> v;
        for (const auto& m : kMakers) v.push_back(W(m.name));
        return v;
    }();
    return makers;
}

std::pair<std::string, std::string> CatalogGenerator::Names(int index) const {
    const int maker = MakerOf(options_.seed, index);
    return {Makers()[static_cast<size_t>(maker)], ModelName(kMakers[maker], options_.seed, index)};
}

GeneratedModel CatalogGenerator::Model(int index) const {
    GeneratedModel m;
    const int maker = MakerOf(options_.seed, index);
    m.firm = Makers()[static_cast<size_t>(maker)];
    m.model = ModelName(kMakers[maker], options_.seed, index);
    Rng rng(options_.seed, index, 3);
    m.values.reserve(catalog::kParamCount);
    for (int n = 0; n < catalog::kParamCount; ++n) m.values.push_back(Value(n, rng, maker));
    m.memo = catalog::WriteParamsMemo(catalog::kParamCount, m.values);
    if (options_.photoEvery > 0 && index % options_.photoEvery == 0)
        m.photo = Photo(rng, static_cast<size_t>(rng.Between(1536, 4096)));
    return m;
}

void WriteCatalog(const std::string& systemFolder, const CatalogOptions& options) {
    fs::create_directories(systemFolder);
    db::CreateTableFile(systemFolder + "/phones.db", catalog::PhonesTableDdl());
    db::CreateTableFile(systemFolder + "/pars.db", catalog::ParsTableDdl());
    db::Database database;
    database.AddParam("PATH=" + systemFolder);
    database.Connect();

    catalog::WriteParsRows(database);

    const CatalogGenerator generator(options);
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName(std::string(catalog::kPhonesFile));
    tel.Open();
    tel.StartTransaction();
    for (int i = 0; i < options.models; ++i) {
        const GeneratedModel m = generator.Model(i);
        tel.Insert();
        tel.SetFieldText(catalog::kFirm, m.firm);
        tel.SetFieldText(catalog::kModel, m.model);
        tel.SetMemoText(catalog::kParams, m.memo);
        if (!m.photo.empty()) tel.SetBlob(catalog::kFotografy, m.photo);
        tel.Post();
    }
    tel.Commit();
}

std::string CachedCatalog(const std::string& cacheRoot, const CatalogOptions& options) {
    // The name carries every option and a version of the generator's content.
    const std::string name = "catalog-v1-n" + std::to_string(options.models) + "-s" +
                             std::to_string(options.seed) + "-p" +
                             std::to_string(options.photoEvery);
    const fs::path done = fs::path(cacheRoot) / name;
    if (fs::exists(done / "system" / "phones.db")) return (done / "system").string();
    const fs::path building =
        fs::path(cacheRoot) / (name + ".building-" + std::to_string(getpid()));
    fs::remove_all(building);
    std::fprintf(stderr, "Generating a catalog of %d models into %s ...\n", options.models,
                 done.string().c_str());
    WriteCatalog((building / "system").string(), options);
    std::error_code ec;
    fs::rename(building, done, ec);
    if (ec) {  // another run finished the same catalog first
        fs::remove_all(building);
        if (!fs::exists(done / "system" / "phones.db")) throw fs::filesystem_error("rename", ec);
    }
    return (done / "system").string();
}

OpenCatalog::OpenCatalog(const std::string& systemFolder) {
    database.AddParam("PATH=" + systemFolder);
    tel.SetDatabase(&database);
    tel.SetTableName(std::string(catalog::kPhonesFile));
    tel.Open();
    query.SetDatabase(&database);
}

}  // namespace silvar::bench
