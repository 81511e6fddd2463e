// Timed tool run: installing an update of 10,000 models (half new, half
// changed, every one with a photo) into the generated catalog of a million
// models, from the start of the install to the tree cache rebuilt and the
// search index written for the new catalog; the undo back to the old one;
// and the same records merged the plain way, one statement per record each
// in a transaction of its own, beside the one-transaction merge. The first
// round finds no tree cache or search index file beside the copied catalog
// (as when a catalog was just put in place) and builds both from the table;
// later rounds find them as an install, an undo or a start of the program
// leaves them.
// Usage: install_bench [--models=1000000] [--update=10000] [--rounds=3]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/gif_writer.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_generator.h"
#include "platform/sql_file.h"
#include "platform/text.h"
#include "search/search_index.h"
#include "update/update_install.h"
#include "update_maker.h"

namespace fs = std::filesystem;
using namespace silvar;
using Clock = std::chrono::steady_clock;

namespace {

void SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The update: every second record changes a model of the catalog (new values,
// a new photo), the others are new models.
std::vector<catalog_builder::UpdateRecord> MakeUpdate(const bench::CatalogOptions& catalog,
                                                      int size) {
    const bench::CatalogGenerator old(catalog);
    bench::CatalogOptions other = catalog;
    other.seed = catalog.seed + 1;
    other.photoEvery = 1;
    const bench::CatalogGenerator fresh(other);
    // Real pictures (the generator's photos are only shaped like GIF files),
    // 64 of them in turn.
    std::vector<std::string> photos;
    for (uint32_t p = 0; p < 64; ++p) {
        std::vector<uint32_t> argb(120 * 160);
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = 0xff000000u |
                      ((p * 2654435761u + static_cast<uint32_t>(i / 7) * 40503u) & 0xffffffu);
        photos.push_back(photo::EncodeGif(photo::Quantize(120, 160, argb.data(), 120)));
    }
    std::vector<catalog_builder::UpdateRecord> records;
    const int step = std::max(1, catalog.models / std::max(1, size / 2));
    for (int k = 0; k < size; ++k) {
        const bench::GeneratedModel values = fresh.Model(k);
        catalog_builder::UpdateRecord r;
        if (k % 2 == 0) {
            auto [firm, model] = old.Names((k / 2) * step % catalog.models);
            r.firm = firm;
            r.model = model;
        } else {
            r.firm = values.firm;
            r.model = values.model + text::Utf8ToCp1251(" (новинка ") + std::to_string(k) + ")";
        }
        r.params = values.memo;
        r.photo = photos[static_cast<size_t>(k) % photos.size()];
        records.push_back(std::move(r));
    }
    return records;
}

// The same merge one record at a time, each statement its own transaction.
double PlainMerge(const std::string& phonesPath, const update::StagedUpdate& update) {
    const auto start = Clock::now();
    db::SqlFile phones(phonesPath);
    db::SqlStatement find(
        phones, "SELECT rowid FROM phones WHERE FIRM=? AND MODEL=? ORDER BY rowid LIMIT 1");
    db::SqlStatement set(phones, "UPDATE phones SET PARAMS=?, FOTOGRAFY=? WHERE rowid=?");
    db::SqlStatement add(phones,
                         "INSERT INTO phones (FIRM, MODEL, PARAMS, FOTOGRAFY) VALUES (?, ?, ?, ?)");
    for (const update::StagedModel& m : update.models) {
        find.BindText(1, text::Cp1251ToUtf8(m.firm)).BindText(2, text::Cp1251ToUtf8(m.model));
        const std::string params = text::Cp1251ToUtf8(m.params);
        const std::string photo = m.photo ? *m.photo : std::string();
        if (find.Step()) {
            const int64_t rowid = find.Int(0);
            find.Reset();
            set.BindText(1, params).BindBlob(2, photo).Bind(3, rowid);
            set.Step();
        } else {
            add.BindText(1, text::Cp1251ToUtf8(m.firm))
                .BindText(2, text::Cp1251ToUtf8(m.model))
                .BindText(3, params)
                .BindBlob(4, photo);
            add.Step();
        }
    }
    return Seconds(start);
}

const char* StepName(update::InstallStep s) {
    switch (s) {
        case update::InstallStep::Checked:
            return "checked";
        case update::InstallStep::BackupWritten:
            return "backup";
        case update::InstallStep::Merging:
            return "half merged";
        case update::InstallStep::Merged:
            return "merged";
        case update::InstallStep::Committed:
            return "committed";
        case update::InstallStep::FileReplaced:
            return "first file";
        case update::InstallStep::FilesReplaced:
            return "files";
        case update::InstallStep::TreeWritten:
            return "tree cache";
        case update::InstallStep::Done:
            return "search index";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    bench::CatalogOptions options;
    options.models = 1'000'000;
    options.photoEvery = 1;
    int updateSize = 10'000, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--models=", 9)) options.models = std::atoi(argv[i] + 9);
        if (!std::strncmp(argv[i], "--update=", 9)) updateSize = std::atoi(argv[i] + 9);
        if (!std::strncmp(argv[i], "--rounds=", 9)) rounds = std::atoi(argv[i] + 9);
    }
    try {
        const std::string cached = bench::CachedCatalog(SILVAR_BENCH_CACHE, options);
        const fs::path folder =
            fs::path(SILVAR_BENCH_CACHE) / ("install-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "main");
        fs::copy(cached, folder / "system", fs::copy_options::recursive);
        // The copy's bytes go to the disk before the clock starts: else the
        // first commit of the install waits for gigabytes of the copy.
        SyncFile((folder / "system" / catalog::kPhonesFile).string());
        std::fprintf(stderr, "catalog: %d models, %.0f MB\n", options.models,
                     fs::file_size(folder / "system" / catalog::kPhonesFile) / 1e6);
        catalog_builder::WriteUpdateFolder((folder / "update").string(),
                                           MakeUpdate(options, updateSize), {});
        const std::string program = folder.string();

        for (int r = 0; r < rounds; ++r) {
            const auto start = Clock::now();
            std::map<std::string, double> at;
            const update::StagedUpdate staged =
                update::ReadStagedUpdate((folder / "update").string());
            at["read"] = Seconds(start);
            const auto report = update::InstallUpdate(
                program, staged, [&](update::InstallStep s) { at[StepName(s)] = Seconds(start); });
            const double install = Seconds(start);
            std::printf(
                "install %d: %.2f s (added %lld, changed %lld) | read %.2f checked %.2f "
                "backup %.2f merged %.2f committed %.2f tree %.2f index %.2f\n",
                r + 1, install, static_cast<long long>(report.added),
                static_cast<long long>(report.changed), at["read"], at["checked"], at["backup"],
                at["merged"], at["committed"], at["tree cache"], at["search index"]);
            const auto undoStart = Clock::now();
            std::map<std::string, double> uat;
            update::UndoLastUpdate(
                program, [&](update::InstallStep s) { uat[StepName(s)] = Seconds(undoStart); });
            std::printf("undo %d: %.2f s | restored %.2f tree %.2f index %.2f\n", r + 1,
                        Seconds(undoStart), uat["committed"], uat["tree cache"],
                        uat["search index"]);
            std::fflush(stdout);
        }
        {
            // What keeping the search index current costs by itself: its file
            // read back for the catalog and written again.
            const std::string phones = (folder / "system" / catalog::kPhonesFile).string();
            const std::string idx = (folder / "system" / "search.idx").string();
            auto t = Clock::now();
            auto index =
                search::SearchIndex::LoadFile(idx, phones, options.models, catalog::kParamCount);
            const double load = Seconds(t);
            t = Clock::now();
            if (index) index->Save(idx + ".copy", phones);
            std::printf("search index file: %s, read %.2f s, written %.2f s\n",
                        index ? "describes the catalog" : "does not describe the catalog", load,
                        Seconds(t));
            fs::remove(idx + ".copy");
        }
        // The plain way, on a copy put back afterwards.
        const std::string phones = (folder / "system" / catalog::kPhonesFile).string();
        const std::string keep = (folder / "keep.db").string();
        db::SqlFile(phones, true).CopyTo(keep);
        const update::StagedUpdate staged = update::ReadStagedUpdate((folder / "update").string());
        std::printf("plain merge, one statement per record in its own transaction: %.2f s\n",
                    PlainMerge(phones, staged));
        fs::remove_all(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "install_bench: %s\n", e.what());
        fs::remove_all(fs::path(SILVAR_BENCH_CACHE) / ("install-" + std::to_string(getpid())));
        return 1;
    }
    return 0;
}
