#include "update/update_install.h"

#include <algorithm>
#include <exception>
#include <future>
#include <mutex>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "catalog/memo.h"
#include "catalog/model_tree.h"
#include "catalog/tree_cache_writer.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/picture_complete.h"
#include "catalog/program.h"
#include "editor/record_check.h"
#include "platform/dataset.h"
#include "platform/file_io.h"
#include "platform/paradox.h"
#include "platform/sql_file.h"
#include "platform/text.h"
#include "search/search_index.h"
#include "update/file_ahead.h"
#include "update/update_run.h"

namespace silvar::update {

namespace fs = std::filesystem;

namespace {

// Binds column col of the row read by from to parameter i of to, as text or
// as a blob, NULL as NULL.
void BindCopied(db::SqlStatement& to, int i, const db::SqlStatement& from, int col, bool blob) {
    if (from.IsNull(col))
        to.BindNull(i);
    else if (blob)
        to.BindBlob(i, from.Bytes(col));
    else
        to.BindText(i, from.Bytes(col));
}

// A transaction that writes thousands of records keeps the pages it changes
// in the connection's cache until its commit; with the engine's small
// default cache it spills them into the file midway, and every spill syncs
// the journal to the disk first (two syncs each, dozens of spills for an
// update of ten thousand models with photos). The cache grows only as pages
// are used; beyond this bound it spills as before.
void RoomForTransaction(db::SqlFile& file) { file.Exec("PRAGMA cache_size=-262144"); }

constexpr std::string_view kTableFile = "update.db";
constexpr std::string_view kMemoFile = "update.mb";
constexpr std::string_view kManifest = "undo.txt";
// The changed records of a catalog too large to copy whole.
constexpr std::string_view kRecordsFile = "records.db";
// In the backup once the install it belongs to has put every record and file
// in place; a backup without it belongs to an install that was cut off.
constexpr std::string_view kInstalledMark = "installed";
// The catalog file's stamp once the install was complete (see StampText).
constexpr std::string_view kInstalledStamp = "installed-stamp";
constexpr std::string_view kFileFolders[] = {"main", "info"};

void Notify(const InstallObserver& observer, InstallStep step) {
    if (observer) observer(step);
}

// A text from the update as a log line may show it: UTF-8, control
// characters as "?", so a hostile name cannot break the line.
std::string Shown(std::string_view cp1251) {
    std::string clean;
    for (unsigned char c : cp1251) clean += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    return text::Cp1251ToUtf8(clean);
}

std::string ShownFileName(std::string_view name) {
    std::string clean;
    for (unsigned char c : name) clean += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    return clean;
}

// ---- reading the staged table

int FindField(const px::Table& table, std::string_view name, std::string_view types,
              bool required) {
    const int i = table.FieldIndex(name);
    if (i < 0) {
        if (!required) return -1;
        throw InstallRefusal("Обновление не установлено: в таблице " + std::string(kTableFile) +
                             " нет поля " + std::string(name) +
                             " (нужны поля FIRM, MODEL, PARAMS и FOTOGRAFY).");
    }
    const char t = table.Fields()[static_cast<size_t>(i)].type;
    if (types.find(t) == std::string_view::npos)
        throw InstallRefusal("Обновление не установлено: в таблице " + std::string(kTableFile) +
                             " поле " + std::string(name) + " типа " + std::string(1, t) +
                             ", такое поле не годится.");
    return i;
}

std::string TextOf(const px::Cell& c) {
    if (!c) return {};
    if (auto* t = std::get_if<px::Text>(&*c)) return t->bytes;
    return {};
}

// The editor's refusal of a name, without its closing sentence about storing.
std::optional<std::string> NameRefusal(const char* caption, const std::string& cp1251,
                                       editor::FieldKind kind) {
    auto refusal = editor::RefusalOf(caption, text::Cp1251ToUtf8(cp1251), kind);
    if (!refusal) return std::nullopt;
    constexpr std::string_view tail = " Запись не сохранена.";
    if (refusal->size() >= tail.size() &&
        refusal->compare(refusal->size() - tail.size(), tail.size(), tail) == 0)
        refusal->resize(refusal->size() - tail.size());
    return refusal;
}

bool IsGif(std::string_view b) {
    return b.size() > 13 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a");
}

// Why a record cannot go into the catalog; nullopt when it can.
std::optional<std::string> RecordRefusal(const StagedModel& m) {
    if (auto r = editor::MissingNameRefusal(m.firm, m.model)) {
        std::string s = *r;
        const auto cut = s.find(" Запись не сохранена.");
        if (cut != std::string::npos) s.resize(cut);
        return s;
    }
    if (auto r = NameRefusal("Производитель:", m.firm, editor::FieldKind::Maker)) return r;
    if (auto r = NameRefusal("Модель:", m.model, editor::FieldKind::Model)) return r;
    if (!m.params.empty() && !catalog::ReadParamsMemo(m.params, catalog::kParamCount))
        return std::string("параметры (поле PARAMS) записаны с ошибкой и не читаются");
    if (m.photo) {
        if (!IsGif(*m.photo)) return std::string("фотография (поле FOTOGRAFY) не в формате GIF");
        if (photo::PictureCompleteness(*m.photo) != photo::Completeness::Complete)
            return std::string("фотография (поле FOTOGRAFY) неполная: файл рисунка обрывается");
    }
    return std::nullopt;
}

[[noreturn]] void RefuseRecord(const StagedModel& m, const std::string& reason) {
    throw InstallRefusal("Обновление не установлено: " + std::string(kTableFile) + ", запись " +
                         std::to_string(m.record) + " (фирма «" + Shown(m.firm) + "», модель «" +
                         Shown(m.model) + "»): " + reason + ".");
}

std::vector<StagedModel> ReadStagedModels(const std::string& staging) {
    const std::string db = staging + "/" + std::string(kTableFile);
    const std::string mb = staging + "/" + std::string(kMemoFile);
    std::error_code ec;
    if (!fs::is_regular_file(db, ec))
        throw InstallRefusal("Обновление не установлено: нет файла " + db + ".");
    if (!fs::is_regular_file(mb, ec))
        throw InstallRefusal("Обновление не установлено: нет файла " + mb +
                             " (без него параметры и фотографии не прочитать).");
    std::vector<StagedModel> models;
    try {
        const px::Table table(db, mb);
        const int firm = FindField(table, catalog::kFirm, "A", true);
        const int model = FindField(table, catalog::kModel, "A", true);
        const int params = FindField(table, catalog::kParams, "MA", true);
        const int photo = FindField(table, catalog::kFotografy, "BGOY", false);
        std::map<std::pair<std::string, std::string>, int64_t> seen;
        table.ForEachRecord([&](int64_t index, const px::Row& row) {
            StagedModel m;
            m.record = index + 1;
            m.firm = TextOf(row[static_cast<size_t>(firm)]);
            m.model = TextOf(row[static_cast<size_t>(model)]);
            m.params = TextOf(row[static_cast<size_t>(params)]);
            if (photo >= 0 && row[static_cast<size_t>(photo)]) {
                if (auto* b = std::get_if<px::Bytes>(&*row[static_cast<size_t>(photo)]))
                    if (!b->bytes.empty()) m.photo = b->bytes;
            }
            if (auto reason = RecordRefusal(m)) RefuseRecord(m, *reason);
            auto [it, fresh] = seen.emplace(std::make_pair(m.firm, m.model), m.record);
            if (!fresh)
                RefuseRecord(
                    m, "та же фирма и модель уже есть в записи " + std::to_string(it->second));
            models.push_back(std::move(m));
        });
    } catch (const px::Error& e) {
        throw InstallRefusal(std::string("Обновление не установлено: ") + e.what());
    }
    return models;
}

std::vector<StagedFile> ReadStagedFiles(const std::string& staging) {
    std::vector<StagedFile> files;
    for (std::string_view folder : kFileFolders) {
        const fs::path dir = fs::path(staging) / folder;
        std::error_code ec;
        const auto st = fs::symlink_status(dir, ec);
        if (ec || st.type() == fs::file_type::not_found) continue;
        if (st.type() != fs::file_type::directory)
            throw InstallRefusal("Обновление не установлено: " + dir.string() + " — не папка.");
        std::vector<StagedFile> found;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (!IsSafeEntryName(name))
                throw InstallRefusal("Обновление не установлено: в папке " + std::string(folder) +
                                     " обновления недопустимое имя файла «" + ShownFileName(name) +
                                     "».");
            if (entry.symlink_status().type() != fs::file_type::regular)
                throw InstallRefusal("Обновление не установлено: " + std::string(folder) + "/" +
                                     ShownFileName(name) + " в обновлении — не обычный файл.");
            found.push_back({std::string(folder), name, entry.path().string()});
        }
        if (ec)
            throw InstallRefusal("Обновление не установлено: не прочитать папку " + dir.string() +
                                 ": " + ec.message());
        std::sort(found.begin(), found.end(),
                  [](const StagedFile& a, const StagedFile& b) { return a.name < b.name; });
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// ---- paths

std::string SystemFolder(const std::string& programFolder) { return programFolder + "/system"; }
std::string PhonesPath(const std::string& programFolder) {
    return SystemFolder(programFolder) + "/" + std::string(catalog::kPhonesFile);
}
std::string BackupPath(const std::string& programFolder) {
    return SystemFolder(programFolder) + "/" + std::string(kBackupFolder);
}

// Where a file of the update goes: a plain name in main/ or info/ of the
// program folder, checked again here whatever checked it before.
fs::path TargetOf(const std::string& programFolder, const std::string& folder,
                  const std::string& name) {
    if ((folder != "main" && folder != "info") || !IsSafeEntryName(name))
        throw InstallRefusal("Обновление не установлено: недопустимое имя файла «" +
                             ShownFileName(folder + "/" + name) + "».");
    return fs::path(programFolder) / folder / name;
}

void RemoveAll(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

void MakeFolder(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec || !fs::is_directory(p))
        throw Error("Не удалось создать папку " + p.string() + (ec ? ": " + ec.message() : ""));
}

void Rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        throw Error("Не удалось переименовать " + from.string() + " в " + to.string() + ": " +
                    ec.message());
}

// Swaps a complete new folder in for the old one: the old goes aside first,
// so at every moment one of them stands complete under its name or aside.
void SwapFolderIn(const fs::path& fresh, const fs::path& target) {
    const fs::path aside = target.string() + ".old";
    RemoveAll(aside);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) Rename(target, aside);
    Rename(fresh, target);
    RemoveAll(aside);
}

// ---- the tree cache and the search index, written from the table file

// The rows of pars.db: how many parameters the index decodes.
int ParamCount(const std::string& programFolder) {
    db::SqlFile pars(SystemFolder(programFolder) + "/" + std::string(catalog::kParsFile), true);
    db::SqlStatement count(pars, "SELECT count(*) FROM pars");
    return count.Step() ? static_cast<int>(count.Int(0)) : catalog::kParamCount;
}

std::string IndexPath(const std::string& programFolder) {
    return SystemFolder(programFolder) + "/" + std::string(search::kIndexFile);
}

// The records of the catalog, counted as the table counts them (through its
// index, not over every wide row).
int64_t RecordCount(const std::string& programFolder) {
    db::Database database;
    database.AddParam("PATH=" + SystemFolder(programFolder));
    database.Connect();
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName(std::string(catalog::kPhonesFile));
    tel.Open();
    return tel.RecordCount();
}

size_t ModelNodes(const catalog::ModelTree& tree) {
    size_t n = 0;
    for (catalog::ModelTree::NodeId maker : tree.TopLevel()) n += tree.Children(maker).size();
    return n;
}

// The tree of the cache file when it can stand for the catalog's records (as
// many models as records, two levels); null otherwise.
std::shared_ptr<catalog::ModelTree> CachedTree(const std::string& cache, int64_t records) {
    std::error_code ec;
    if (!fs::is_regular_file(cache, ec)) return nullptr;
    auto tree = std::make_shared<catalog::ModelTree>();
    try {
        catalog::LoadModelTreeCache(*tree, cache);
    } catch (const Error&) {
        return nullptr;
    }
    if (static_cast<int64_t>(ModelNodes(*tree)) != records) return nullptr;
    for (catalog::ModelTree::NodeId maker : tree->TopLevel())
        for (catalog::ModelTree::NodeId model : tree->Children(maker))
            if (!tree->Children(model).empty()) return nullptr;
    return tree;
}

// The records added at the end, as BuildModelTree would have put them: each
// under the first maker node of its text, a new maker at the end.
void AddToTree(catalog::ModelTree& tree, const std::vector<const StagedModel*>& added) {
    std::unordered_map<std::string, catalog::ModelTree::NodeId> makers;
    for (catalog::ModelTree::NodeId maker : tree.TopLevel())
        makers.try_emplace(std::string(tree.Text(maker)), maker);
    for (const StagedModel* m : added) {
        auto it = makers.find(m->firm);
        if (it == makers.end())
            it = makers.emplace(m->firm, tree.Add(catalog::ModelTree::kRoot, m->firm)).first;
        tree.Add(it->second, m->model);
    }
}

// What an install or undo knows of the tree cache and the search index of
// the catalog it wrote.
struct Derived {
    // The index as it was read before the write, to be brought up to date
    // with the records written (changed: their rowids, changed, added or
    // deleted) by reading them.
    std::optional<search::SearchIndex> index;
    std::vector<int64_t> changed;
    // The tree of the catalog as the write leaves it, when known; with
    // treeFile, the tree its thread makes (to be read once it is put in place).
    std::shared_ptr<catalog::ModelTree> tree;
    // The tree cache of that tree and the search index, written ahead beside
    // the write (see FileAhead): put in place, they need nothing else.
    FileAhead* treeFile = nullptr;
    FileAhead* indexFile = nullptr;
};

// The tree cache and the search index for the catalog as it is now: the
// files written ahead put in place, else the index given brought up to date
// and written, else built; the tree given written, else built.
std::shared_ptr<catalog::ModelTree> WriteDerived(const std::string& programFolder, int64_t& models,
                                                 const InstallObserver& observer,
                                                 Derived derived = {}) {
    const std::string system = SystemFolder(programFolder);
    const std::string phones = PhonesPath(programFolder);
    const int paramCount = ParamCount(programFolder);
    // The search index beside the tree, through connections of its own.
    std::thread index([&] {
        try {
            // Stamped with the catalog file as committed.
            auto stamp = [&](std::string& bytes) {
                const auto now = search::SearchIndex::StampOf(phones);
                if (!now) throw Error("Не читается файл " + phones);
                search::SearchIndex::Restamp(bytes, *now);
            };
            if (derived.indexFile &&
                derived.indexFile->PutInPlace(stamp, search::SearchIndex::kStampedBytes))
                return;
            std::optional<search::SearchIndex>& current = derived.index;
            if (current) {
                db::Database database;
                database.AddParam("PATH=" + system);
                database.Connect();
                db::Table tel;
                tel.SetDatabase(&database);
                tel.SetTableName(std::string(catalog::kPhonesFile));
                tel.Open();
                if (!current->CatchUpWith(tel, std::move(derived.changed))) current.reset();
            }
            if (!current) current = search::SearchIndex::BuildFromFile(phones, paramCount);
            if (current) current->Save(IndexPath(programFolder), phones);
        } catch (const std::exception&) {
            // A folder that cannot take the index costs the next search a build.
        }
    });
    std::shared_ptr<catalog::ModelTree> tree;
    try {
        if (derived.treeFile && derived.tree && derived.treeFile->PutInPlace()) {
            tree = derived.tree;
            Notify(observer, InstallStep::TreeWritten);
        }
        db::Database database;
        database.AddParam("PATH=" + system);
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName(std::string(catalog::kPhonesFile));
        tel.Open();
        if (!tree) {
            // The tree of a cache written ahead that could not be put in
            // place may be half made: it is then built anew.
            const bool known = derived.tree && !derived.treeFile;
            tree = known ? derived.tree : std::make_shared<catalog::ModelTree>();
            if (!known) catalog::BuildModelTree(*tree, tel);
            const std::string cache = program::Path(programFolder, program::kTreeCache);
            if (catalog::TreeCacheRefusal(*tree).empty()) {
                catalog::SaveModelTreeCache(*tree, cache);
            } else {
                std::error_code ec;
                fs::remove(cache, ec);  // the program builds from the table and tells why
            }
            Notify(observer, InstallStep::TreeWritten);
        }
        models = tel.RecordCount();
    } catch (...) {
        index.join();
        throw;
    }
    index.join();
    Notify(observer, InstallStep::Done);
    return tree;
}

void RemoveTreeCache(const std::string& programFolder) {
    std::error_code ec;
    fs::remove(program::Path(programFolder, program::kTreeCache), ec);
    if (ec) throw Error("Не удалось удалить кэш дерева: " + ec.message());
}

// A point a worker thread passes that the writing thread waits for; the
// worker passes it at the latest when its PassAtEnd ends, however its work
// ends.
class PassPoint {
public:
    void Pass() {
        std::call_once(once_, [this] { promise_.set_value(); });
    }
    void Wait() { future_.wait(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
    std::once_flag once_;
};
struct PassAtEnd {
    PassPoint& point;
    ~PassAtEnd() { point.Pass(); }
};

// ---- the plan of an install

struct ModelPlan {
    const StagedModel* model;
    int64_t rowid = 0;   // 0: added
    bool photo = false;  // the photo is set too
};
struct FilePlan {
    const StagedFile* file;
    fs::path target;
    std::string bytes;
    bool replaces = false;
};

struct Entry {
    std::string folder, name;
    bool replaced;
};

// The list of the backup's files, whole: a name in it that is not a plain
// file of main/ or info/ stops what reads it before anything changes.
std::vector<Entry> ReadManifest(const std::string& programFolder, const fs::path& backup) {
    std::vector<Entry> entries;
    std::istringstream lines(file_io::ReadWholeFile((backup / kManifest).string()));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const auto tab = line.find('\t');
        const auto slash = line.find('/', tab == std::string::npos ? 0 : tab);
        const std::string kind = line.substr(0, tab);
        if (tab == std::string::npos || slash == std::string::npos ||
            (kind != "replaced" && kind != "added"))
            throw Error("Резервная копия обновления повреждена: " + (backup / kManifest).string());
        Entry e{line.substr(tab + 1, slash - tab - 1), line.substr(slash + 1), kind == "replaced"};
        TargetOf(programFolder, e.folder, e.name);
        entries.push_back(std::move(e));
    }
    return entries;
}

// The records an install changes, as they were, beside the greatest rowid
// before it (the records it adds come after): for a catalog too large to copy
// whole in the time an install may take. Rows already kept stay as kept (an
// install cut off and run again keeps the first values).
void KeepChangedRecords(const std::string& phonesPath, const std::string& recordsPath,
                        const std::vector<ModelPlan>& models) {
    std::error_code ec;
    const bool fresh = !fs::exists(recordsPath, ec);
    if (fresh)
        db::CreateTableFile(recordsPath,
                            {"CREATE TABLE changed (id INTEGER PRIMARY KEY, FIRM TEXT, MODEL TEXT, "
                             "PARAMS TEXT, FOTOGRAFY BLOB)",
                             "CREATE TABLE meta (greatest INTEGER)"});
    db::SqlFile phones(phonesPath, true);
    db::SqlFile records(recordsPath);
    RoomForTransaction(records);
    records.Exec("BEGIN IMMEDIATE");
    if (fresh) {
        db::SqlStatement greatest(phones, "SELECT coalesce(max(rowid), 0) FROM phones");
        greatest.Step();
        db::SqlStatement keep(records, "INSERT INTO meta (greatest) VALUES (?)");
        keep.Bind(1, greatest.Int(0)).Step();
    }
    db::SqlStatement read(phones,
                          "SELECT FIRM, MODEL, PARAMS, FOTOGRAFY FROM phones WHERE rowid=?");
    db::SqlStatement keep(records,
                          "INSERT OR IGNORE INTO changed (id, FIRM, MODEL, PARAMS, FOTOGRAFY) "
                          "VALUES (?, ?, ?, ?, ?)");
    for (const ModelPlan& m : models) {
        if (m.rowid == 0) continue;
        read.Bind(1, m.rowid);
        if (!read.Step()) continue;
        keep.Bind(1, m.rowid).BindText(2, read.Bytes(0)).BindText(3, read.Bytes(1));
        BindCopied(keep, 4, read, 2, false);
        BindCopied(keep, 5, read, 3, true);
        read.Reset();
        keep.Step();
    }
    records.Exec("COMMIT");
}

// The greatest rowid of the catalog before the install the kept records
// belong to.
int64_t KeptGreatest(const std::string& recordsPath) {
    db::SqlFile records(recordsPath, true);
    db::SqlStatement greatest(records, "SELECT greatest FROM meta");
    if (!greatest.Step()) throw Error("Резервная копия обновления повреждена: " + recordsPath);
    return greatest.Int(0);
}

// Puts back the kept records as they were (NULL as NULL) and removes the ones
// added after upTo, in one transaction of prepared statements; touched gets
// the rowids written, removed or put back. removedKnown is given the rowids
// removed as soon as they are known, and beforeCommit is called before the
// commit (for work done beside the restore).
void RestoreChangedRecords(const std::string& phonesPath, const std::string& recordsPath,
                           int64_t upTo, std::vector<int64_t>& touched,
                           const std::function<void(std::vector<int64_t>)>& removedKnown = {},
                           const std::function<void()>& beforeCommit = {}) {
    db::SqlFile records(recordsPath, true);
    db::SqlFile phones(phonesPath);
    RoomForTransaction(phones);
    phones.Exec("BEGIN IMMEDIATE");
    try {
        {
            std::vector<int64_t> removed;
            db::SqlStatement after(phones, "SELECT rowid FROM phones WHERE rowid > ?");
            after.Bind(1, upTo);
            while (after.Step()) removed.push_back(after.Int(0));
            touched.insert(touched.end(), removed.begin(), removed.end());
            if (removedKnown) removedKnown(std::move(removed));
        }
        db::SqlStatement drop(phones, "DELETE FROM phones WHERE rowid > ?");
        drop.Bind(1, upTo);
        drop.Step();
        db::SqlStatement put(phones,
                             "UPDATE phones SET PARAMS=?, FOTOGRAFY=? "
                             "WHERE rowid=?");
        // The maker and model stay (an install changes neither), so their
        // index is not written.
        db::SqlStatement all(records, "SELECT id, PARAMS, FOTOGRAFY FROM changed ORDER BY id");
        while (all.Step()) {
            BindCopied(put, 1, all, 1, false);
            BindCopied(put, 2, all, 2, true);
            put.Bind(3, all.Int(0));
            put.Step();
            touched.push_back(all.Int(0));
        }
        if (beforeCommit) beforeCommit();
        phones.Exec("COMMIT");
    } catch (...) {
        try {
            phones.Exec("ROLLBACK");
        } catch (const Error&) {
        }
        throw;
    }
}

// What tells the catalog file as an install left it: its size, modification
// time and the engine's change counter, as text.
std::string StampText(const std::string& phonesPath) {
    const auto stamp = search::SearchIndex::StampOf(phonesPath);
    if (!stamp) return {};
    return std::to_string(stamp->size) + " " + std::to_string(stamp->mtime) + " " +
           std::to_string(stamp->counter);
}

// The backup: made whole in a folder of its own, then swapped in.
void WriteBackup(const std::string& programFolder, const std::string& phonesPath,
                 const std::vector<FilePlan>& files, const std::vector<ModelPlan>& models,
                 const InstallOptions& options) {
    const fs::path backup = BackupPath(programFolder);
    const fs::path fresh = backup.string() + ".new";
    RemoveAll(fresh);
    MakeFolder(fresh);
    std::error_code ec;
    const auto size = fs::file_size(phonesPath, ec);
    if (!ec && static_cast<int64_t>(size) <= options.wholeCopyUpTo) {
        db::SqlFile phones(phonesPath, true);
        phones.CopyTo((fresh / catalog::kPhonesFile).string());
    } else {
        KeepChangedRecords(phonesPath, (fresh / kRecordsFile).string(), models);
    }
    // The tree of the catalog as it was, for an undo while nothing else
    // changed: a second name for the cache file, which is only ever replaced
    // by a rename or removed, never written in place, so the backup's name
    // keeps the old bytes; a copy where the folder takes no such name.
    const std::string cache = program::Path(programFolder, program::kTreeCache);
    if (fs::is_regular_file(cache, ec)) {
        const fs::path kept = fresh / "phones.cfg";
        fs::create_hard_link(cache, kept, ec);
        if (ec) file_io::WriteFileAtomically(kept.string(), file_io::ReadWholeFile(cache));
    }
    std::string manifest;
    for (const FilePlan& p : files) {
        const std::string entry = p.file->folder + "/" + p.file->name;
        if (p.replaces) {
            MakeFolder(fresh / p.file->folder);
            file_io::WriteFileAtomically((fresh / entry).string(),
                                         file_io::ReadWholeFile(p.target.string()));
        }
        manifest += (p.replaces ? "replaced\t" : "added\t") + entry + "\n";
    }
    // The list is written last: a backup without it is not complete.
    file_io::WriteFileAtomically((fresh / kManifest).string(), manifest);
    SwapFolderIn(fresh, backup);
}

}  // namespace

StagedUpdate ReadStagedUpdate(const std::string& stagingFolder) {
    StagedUpdate update;
    update.models = ReadStagedModels(stagingFolder);
    update.files = ReadStagedFiles(stagingFolder);
    return update;
}

InstallReport InstallUpdate(const std::string& programFolder, const StagedUpdate& update,
                            const InstallObserver& observer, const InstallOptions& options) {
    // The tree cache the program is still writing goes first: this one
    // reads, replaces or removes it.
    catalog::WaitForTreeCacheWrites();
    const std::string phonesPath = PhonesPath(programFolder);
    InstallReport report;
    std::vector<ModelPlan> models;
    std::vector<FilePlan> files;
    {
        // What differs: only that is written, so a second install of the
        // same update changes nothing. A large update is looked up in a few
        // stretches at once, each through a read-only connection of its own;
        // the plan keeps the update's order.
        enum Kind : uint8_t { kSame, kAdded, kChanged };
        const size_t count = update.models.size();
        std::vector<ModelPlan> plans(count, ModelPlan{nullptr});
        std::vector<uint8_t> kinds(count, kSame);
        auto lookUp = [&](size_t from, size_t to) {
            db::SqlFile phones(phonesPath, true);
            db::SqlStatement find(phones,
                                  "SELECT rowid, PARAMS, FOTOGRAFY FROM phones WHERE FIRM=? AND "
                                  "MODEL=? ORDER BY rowid LIMIT 1");
            for (size_t i = from; i < to; ++i) {
                const StagedModel& m = update.models[i];
                find.BindText(1, text::Cp1251ToUtf8(m.firm))
                    .BindText(2, text::Cp1251ToUtf8(m.model));
                if (!find.Step()) {
                    plans[i] = {&m, 0, m.photo.has_value()};
                    kinds[i] = kAdded;
                    continue;
                }
                const int64_t rowid = find.Int(0);
                const bool params = find.Bytes(1) != text::Cp1251ToUtf8(m.params);
                const bool photo = m.photo && find.Bytes(2) != *m.photo;
                find.Reset();
                if (params || photo) {
                    plans[i] = {&m, rowid, photo};
                    kinds[i] = kChanged;
                }
            }
        };
        const size_t stretches = count < 2000 ? 1 : 4;
        std::vector<std::thread> workers;
        std::vector<std::exception_ptr> failures(stretches);
        for (size_t w = 1; w < stretches; ++w)
            workers.emplace_back([&, w] {
                try {
                    lookUp(count * w / stretches, count * (w + 1) / stretches);
                } catch (...) {
                    failures[w] = std::current_exception();
                }
            });
        try {
            lookUp(0, count / stretches);
        } catch (...) {
            failures[0] = std::current_exception();
        }
        for (std::thread& t : workers) t.join();
        for (const std::exception_ptr& f : failures)
            if (f) std::rethrow_exception(f);
        for (size_t i = 0; i < count; ++i) {
            if (kinds[i] == kSame) continue;
            models.push_back(plans[i]);
            ++(kinds[i] == kAdded ? report.added : report.changed);
        }
    }
    for (const StagedFile& f : update.files) {
        FilePlan p{&f, TargetOf(programFolder, f.folder, f.name), file_io::ReadWholeFile(f.path)};
        std::error_code ec;
        const auto st = fs::symlink_status(p.target, ec);
        if (st.type() != fs::file_type::not_found) {
            if (st.type() != fs::file_type::regular)
                throw InstallRefusal("Обновление не установлено: " + p.target.string() +
                                     " — не обычный файл, заменять его нельзя.");
            if (file_io::ReadWholeFile(p.target.string()) == p.bytes) continue;
            p.replaces = true;
            ++report.filesReplaced;
        } else {
            ++report.filesAdded;
        }
        files.push_back(std::move(p));
    }
    Notify(observer, InstallStep::Checked);
    if (models.empty() && files.empty()) {
        report.alreadyInstalled = true;
        // An install cut off before it wrote the tree cache: written now.
        if (!fs::exists(program::Path(programFolder, program::kTreeCache)))
            report.tree = WriteDerived(programFolder, report.models, {});
        return report;
    }

    // What the merge brings up to date, read beside the backup (neither the
    // catalog nor the tree cache changes before the merge): the tree of the
    // cache, when it stands for the records (the new ones are added to it
    // instead of a walk over the whole catalog), and the search index kept
    // beside the catalog, when it describes the catalog as it is. The index
    // takes in the records the merge writes, with the values it binds, while
    // the merge goes on, and its file is written ahead (see FileAhead); so is
    // the tree cache. The files ahead are declared before what their threads
    // wait for, so that a failure ends those waits before it joins them,
    // and after what their threads use.
    std::vector<const StagedModel*> added;
    for (const ModelPlan& p : models)
        if (p.rowid == 0) added.push_back(p.model);
    auto tree = std::make_shared<catalog::ModelTree>();
    bool treeRead = false;
    PassPoint indexRead;
    FileAhead treeFile, indexFile;
    std::promise<std::vector<int64_t>> addedRowids;
    indexFile.Start(IndexPath(programFolder), [&, rowids = addedRowids.get_future().share()]()
                    -> std::optional<std::string> {
        std::optional<search::SearchIndex> index;
        {
            PassAtEnd read{indexRead};
            const int64_t records = RecordCount(programFolder);
            index = search::SearchIndex::LoadFile(
                IndexPath(programFolder), phonesPath,
                static_cast<size_t>(std::max<int64_t>(0, records)), ParamCount(programFolder));
        }
        if (!index) return std::nullopt;
        auto stored = [](int64_t rowid, const StagedModel& m) {
            return search::SearchIndex::StoredRecord{rowid, text::Cp1251ToUtf8(m.firm),
                                                     text::Cp1251ToUtf8(m.model),
                                                     text::Cp1251ToUtf8(m.params)};
        };
        // A record the merge changes keeps its maker and model and ends with
        // the update's parameters (changed, or equal already).
        std::vector<search::SearchIndex::StoredRecord> changed;
        for (const ModelPlan& p : models)
            if (p.rowid != 0) changed.push_back(stored(p.rowid, *p.model));
        if (!index->CatchUpWithRecords(std::move(changed))) return std::nullopt;
        const std::vector<int64_t> addedAt = rowids.get();  // once the merge has them
        std::vector<search::SearchIndex::StoredRecord> fresh;
        for (size_t k = 0; k < added.size() && k < addedAt.size(); ++k)
            fresh.push_back(stored(addedAt[k], *added[k]));
        if (addedAt.size() != added.size() || !index->CatchUpWithRecords(std::move(fresh)))
            return std::nullopt;
        return index->Serialize({});  // stamped once the catalog is committed
    });
    std::exception_ptr readFailure;
    std::thread reader([&] {
        try {
            auto cached = CachedTree(program::Path(programFolder, program::kTreeCache),
                                     RecordCount(programFolder));
            if (cached) {
                *tree = std::move(*cached);
                treeRead = true;
            }
        } catch (...) {
            readFailure = std::current_exception();
        }
    });
    struct Joined {
        std::thread& t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } joined{reader};

    const fs::path backup = BackupPath(programFolder);
    std::error_code ec;
    if (CanUndoUpdate(programFolder) && !fs::exists(backup / kInstalledMark, ec)) {
        // An install cut off after its backup: the backup holds the catalog
        // as it was before it, so it stays; files this install replaces that
        // it does not hold yet are added to it.
        std::string manifest = file_io::ReadWholeFile((backup / kManifest).string());
        std::set<std::string> listed;
        for (const Entry& e : ReadManifest(programFolder, backup))
            listed.insert(e.folder + "/" + e.name);
        for (const FilePlan& p : files) {
            const std::string entry = p.file->folder + "/" + p.file->name;
            if (listed.count(entry)) continue;
            if (p.replaces) {
                MakeFolder(backup / p.file->folder);
                file_io::WriteFileAtomically((backup / entry).string(),
                                             file_io::ReadWholeFile(p.target.string()));
            }
            manifest += (p.replaces ? "replaced\t" : "added\t") + entry + "\n";
        }
        if (fs::exists(backup / kRecordsFile, ec))
            KeepChangedRecords(phonesPath, (backup / kRecordsFile).string(), models);
        file_io::WriteFileAtomically((backup / kManifest).string(), manifest);
    } else {
        WriteBackup(programFolder, phonesPath, files, models, options);
    }
    Notify(observer, InstallStep::BackupWritten);

    reader.join();
    if (readFailure) std::rethrow_exception(readFailure);
    if (treeRead)
        treeFile.Start(program::Path(programFolder, program::kTreeCache),
                       [&]() -> std::optional<std::string> {
                           AddToTree(*tree, added);
                           if (!catalog::TreeCacheRefusal(*tree).empty()) return std::nullopt;
                           return catalog::ModelTreeCacheText(*tree);
                       });

    // The merge: prepared statements in one transaction, each writing only
    // the columns the update changes (the maker and model index is left
    // alone). The rowids merged bring the search index up to date by
    // reading them when it could not be written ahead.
    std::vector<int64_t> merged;
    {
        RemoveTreeCache(programFolder);
        db::SqlFile phones(phonesPath);
        db::SqlStatement setBoth(phones,
                                 "UPDATE phones SET PARAMS=?, FOTOGRAFY=? WHERE rowid=?");
        db::SqlStatement setParams(phones, "UPDATE phones SET PARAMS=? WHERE rowid=?");
        db::SqlStatement add(
            phones, "INSERT INTO phones (FIRM, MODEL, PARAMS, FOTOGRAFY) VALUES (?, ?, ?, ?)");
        db::SqlStatement last(phones, "SELECT last_insert_rowid()");
        RoomForTransaction(phones);
        phones.Exec("BEGIN IMMEDIATE");
        try {
            std::vector<int64_t> addedAt;
            for (size_t i = 0; i < models.size(); ++i) {
                const ModelPlan& p = models[i];
                const std::string params = text::Cp1251ToUtf8(p.model->params);
                if (p.rowid == 0) {
                    add.BindText(1, text::Cp1251ToUtf8(p.model->firm))
                        .BindText(2, text::Cp1251ToUtf8(p.model->model))
                        .BindText(3, params)
                        .BindBlob(4, p.model->photo ? *p.model->photo : std::string());
                    add.Step();
                    last.Step();
                    merged.push_back(last.Int(0));
                    addedAt.push_back(last.Int(0));
                    last.Reset();
                } else if (p.photo) {
                    setBoth.BindText(1, params).BindBlob(2, *p.model->photo).Bind(3, p.rowid);
                    setBoth.Step();
                    merged.push_back(p.rowid);
                } else {
                    setParams.BindText(1, params).Bind(2, p.rowid);
                    setParams.Step();
                    merged.push_back(p.rowid);
                }
                if (i == models.size() / 2) Notify(observer, InstallStep::Merging);
            }
            addedRowids.set_value(std::move(addedAt));
            Notify(observer, InstallStep::Merged);
            // The index read the catalog file before anything of the merge
            // reached it (a stamp taken after would not match its file).
            indexRead.Wait();
            phones.Exec("COMMIT");
        } catch (...) {
            try {
                phones.Exec("ROLLBACK");
            } catch (const Error&) {
            }
            throw;
        }
    }
    Notify(observer, InstallStep::Committed);

    // The files, each whole under a temporary name and renamed into place.
    for (size_t i = 0; i < files.size(); ++i) {
        MakeFolder(files[i].target.parent_path());
        file_io::WriteFileAtomically(files[i].target.string(), files[i].bytes);
        if (i == 0) Notify(observer, InstallStep::FileReplaced);
    }
    Notify(observer, InstallStep::FilesReplaced);
    file_io::WriteFileAtomically((backup / kInstalledMark).string(), "");
    Derived derived;
    derived.changed = std::move(merged);
    if (treeRead) {
        derived.tree = tree;
        derived.treeFile = &treeFile;
    }
    derived.indexFile = &indexFile;
    report.tree = WriteDerived(programFolder, report.models, observer, std::move(derived));
    file_io::WriteFileAtomically((backup / kInstalledStamp).string(), StampText(phonesPath));
    return report;
}

std::vector<std::string> InstallLogLines(const InstallReport& r) {
    if (r.alreadyInstalled) return {"Обновление уже установлено: каталог и файлы не изменились."};
    std::string files = "Заменено файлов: " + std::to_string(r.filesReplaced);
    if (r.filesAdded) files += ", новых файлов: " + std::to_string(r.filesAdded);
    return {"Добавлено моделей: " + std::to_string(r.added),
            "Изменено моделей: " + std::to_string(r.changed), files};
}

bool CanUndoUpdate(const std::string& programFolder) {
    const fs::path backup = BackupPath(programFolder);
    std::error_code ec;
    return fs::is_regular_file(backup / kManifest, ec) &&
           (fs::is_regular_file(backup / catalog::kPhonesFile, ec) ||
            fs::is_regular_file(backup / kRecordsFile, ec));
}

UndoReport UndoLastUpdate(const std::string& programFolder, const InstallObserver& observer) {
    // The tree cache the program is still writing goes first: this one
    // reads, replaces or removes it.
    catalog::WaitForTreeCacheWrites();
    if (!CanUndoUpdate(programFolder))
        throw Error("Отменять нечего: резервной копии каталога от последнего обновления нет.");
    const fs::path backup = BackupPath(programFolder);
    const std::vector<Entry> entries = ReadManifest(programFolder, backup);
    Notify(observer, InstallStep::Checked);
    const std::string phonesPath = PhonesPath(programFolder);
    std::error_code ec;
    // Nothing changed the catalog since the install: the tree it had before
    // is the tree it gets back.
    std::string stamp;
    std::string unreadable;
    file_io::TryReadWholeFile((backup / kInstalledStamp).string(), stamp, unreadable);
    const bool untouched = !stamp.empty() && stamp == StampText(phonesPath);
    RemoveTreeCache(programFolder);
    std::optional<search::SearchIndex> index;
    std::vector<int64_t> touched;
    const bool whole = fs::is_regular_file(backup / catalog::kPhonesFile, ec);
    const std::string recordsPath = (backup / kRecordsFile).string();
    const std::string keptTree = (backup / "phones.cfg").string();
    // With the kept records, and nothing changed since the install: the
    // search index takes in the records put back and removed while the
    // restore goes on, the tree of the catalog before the install is read
    // back meanwhile, and both files are written ahead (see FileAhead); the
    // files ahead are declared after what their threads use and before what
    // they wait for.
    const bool ahead = !whole && untouched;
    int64_t before = 0;
    auto aheadTree = std::make_shared<catalog::ModelTree>();
    PassPoint indexRead;
    FileAhead treeFile, indexFile;
    std::promise<std::vector<int64_t>> removedRowids;
    if (whole) {
        db::SqlFile phones(phonesPath);
        phones.ReplaceFrom((backup / catalog::kPhonesFile).string());
    } else {
        const int64_t upTo = KeptGreatest(recordsPath);
        before = RecordCount(programFolder);
        const int paramCount = ParamCount(programFolder);
        if (ahead) {
            const auto removed = removedRowids.get_future().share();
            indexFile.Start(IndexPath(programFolder), [&, removed]() -> std::optional<std::string> {
                std::optional<search::SearchIndex> read;
                {
                    PassAtEnd passed{indexRead};
                    read = search::SearchIndex::LoadFile(
                        IndexPath(programFolder), phonesPath,
                        static_cast<size_t>(std::max<int64_t>(0, before)), paramCount);
                }
                if (!read) return std::nullopt;
                // A kept record goes back with its maker and model as kept
                // (the install changed neither, nothing changed since) and
                // its parameters as kept; those added after upTo go.
                std::vector<search::SearchIndex::StoredRecord> kept;
                {
                    db::SqlFile records(recordsPath, true);
                    db::SqlStatement all(
                        records, "SELECT id, FIRM, MODEL, PARAMS FROM changed WHERE id <= ?");
                    all.Bind(1, upTo);
                    while (all.Step())
                        kept.push_back({all.Int(0), std::string(all.Bytes(1)),
                                        std::string(all.Bytes(2)), std::string(all.Bytes(3))});
                }
                if (!read->CatchUpWithRecords(std::move(kept), removed.get())) return std::nullopt;
                return read->Serialize({});  // stamped once the catalog is committed
            });
            treeFile.Start(program::Path(programFolder, program::kTreeCache),
                           [&, removed]() -> std::optional<std::string> {
                               const int64_t after =
                                   before - static_cast<int64_t>(removed.get().size());
                               auto cached = CachedTree(keptTree, after);
                               if (!cached || !catalog::TreeCacheRefusal(*cached).empty())
                                   return std::nullopt;
                               *aheadTree = std::move(*cached);
                               return catalog::ModelTreeCacheText(*aheadTree);
                           });
        } else {
            index = search::SearchIndex::LoadFile(IndexPath(programFolder), phonesPath,
                                                  static_cast<size_t>(std::max<int64_t>(0, before)),
                                                  paramCount);
        }
        RestoreChangedRecords(
            phonesPath, recordsPath, upTo, touched,
            [&](std::vector<int64_t> removed) {
                if (ahead) removedRowids.set_value(std::move(removed));
            },
            [&] {
                // The index read the catalog file before the restore reached it.
                if (ahead) indexRead.Wait();
            });
    }
    Notify(observer, InstallStep::Committed);
    std::shared_ptr<catalog::ModelTree> tree;
    if (untouched && whole) tree = CachedTree(keptTree, RecordCount(programFolder));
    UndoReport report;
    for (const Entry& e : entries) {
        const fs::path target = TargetOf(programFolder, e.folder, e.name);
        if (e.replaced) {
            file_io::WriteFileAtomically(
                target.string(), file_io::ReadWholeFile((backup / e.folder / e.name).string()));
            ++report.filesRestored;
        } else {
            std::error_code ec;
            if (fs::remove(target, ec)) ++report.filesRemoved;
        }
    }
    Notify(observer, InstallStep::FilesReplaced);
    // The backup goes last: an undo cut off before this point runs again.
    const fs::path aside = backup.string() + ".old";
    RemoveAll(aside);
    Rename(backup, aside);
    Derived derived;
    derived.index = std::move(index);
    derived.changed = std::move(touched);
    derived.tree = tree;
    if (ahead) {
        derived.tree = aheadTree;
        derived.treeFile = &treeFile;
        derived.indexFile = &indexFile;
    }
    report.tree = WriteDerived(programFolder, report.models, observer, std::move(derived));
    RemoveAll(aside);
    return report;
}

void InstallAfterFetch(const std::string& programFolder, const std::string& stagingFolder,
                       const std::function<void(const std::string& utf8)>& addLogLine,
                       const std::function<void(const InstallReport&)>& catalogChanged,
                       const InstallObserver& observer) {
    InstallReport report;
    try {
        report = InstallUpdate(programFolder, ReadStagedUpdate(stagingFolder), observer);
    } catch (const InstallRefusal& e) {
        addLogLine(e.what());
        return;
    }
    if (!report.alreadyInstalled && catalogChanged) catalogChanged(report);
    for (const std::string& line : InstallLogLines(report)) addLogLine(line);
}

}  // namespace silvar::update
