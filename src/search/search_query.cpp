#include "search/search_query.h"

#include "platform/text.h"

namespace silvar::search {
namespace {
std::string W(std::string_view utf8) { return text::Utf8ToCp1251(utf8); }
}  // namespace

std::vector<Criterion> SearchCriteria(const std::vector<std::string>& texts) {
    std::vector<Criterion> out;
    for (size_t n = 0; n < texts.size(); ++n) {
        std::string value = StoredValue(texts[n]);
        if (!value.empty()) out.push_back({static_cast<int>(n), std::move(value)});
    }
    return out;
}

std::string LikePattern(const Criterion& criterion) {
    return "%" + std::to_string(criterion.param) + ":" + criterion.value + "%";
}

SearchSql BuildSearchSql(const std::vector<Criterion>& criteria, std::string_view maker) {
    SearchSql q;
    std::string where;
    if (!maker.empty()) {
        where = "FIRM LIKE ?";
        q.params.emplace_back(maker);
    }
    for (const Criterion& c : criteria) {
        if (!where.empty()) where += " AND ";
        where += "PARAMS LIKE ?";
        q.params.push_back(LikePattern(c));
    }
    // No text criterion (a search by ranges alone): every record.
    q.sql = where.empty() ? "SELECT * FROM phones" : "SELECT * FROM phones WHERE " + where;
    return q;
}

bool MakerMatches(std::string_view maker, std::string_view firm) {
    return maker.empty() || text::LikeMatch(maker, firm);
}

std::string ResultSummary(size_t makers, size_t models) {
    if (makers == 0 && models == 0) return W("Вашему запросу не соответствует ни одна модель");
    return W(" Найдено фирм - ") + std::to_string(makers) + W(", моделей - ") +
           std::to_string(models);
}

std::string SearchStatusText(std::string_view summary, int total) {
    return W("Поиск по БД: ") + std::string(summary) + W("  ::  Всего - ") + std::to_string(total);
}

}  // namespace silvar::search
