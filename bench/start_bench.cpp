// The start of the program on a large catalog, as a user meets it: a timed
// run of the real executable from its tree cache, against the demo catalog.
//
//   xvfb-run -a start_bench [--models=1000000] [--runs=5] [--search-open]
//   xvfb-run -a -s "-screen 0 1600x1200x24" start_bench --clicks [--runs=20] [--cpus=0,1]
//
// Each run starts silvar in a program folder of its own (the benchmarks'
// generated catalog, its tree cache written beforehand) and lets it end once
// the start's events are handled. The program then writes when its tree was
// shown and how much memory it holds; the time is counted from the fork. The
// tree's share is the difference of the process's own (anonymous) memory
// between the large catalog and the demo catalog of 71 models.
//
// --search-open measures the whole program's memory instead, as a system
// monitor shows it: the proportional set size of the program and of every
// process it started (the browser view's helpers), sampled from outside every
// 4 ms. Each run starts the program, waits, clicks the search arrow (the value
// lists filled from the search index) and waits again; the program marks
// those moments in its figures file. The first run of a catalog has no index
// file (the index is built), the second reads the file the first wrote. The
// program marks the beginning and end of the index's build after the start
// as well, so that the memory right after the start (before the build) and
// the peak while the build runs are told apart.
//
// --clicks measures what a user waits for after a click, seen on the screen:
// the program clicks (through its event loop) on models of the main tree, on
// the search's check mark with one criterion and on models of the result tree,
// marking each click's moment; the benchmark fingerprints the page area and
// the result tree every few ms from outside and takes as the moment shown the
// first sample from which the area stays as it ends up before the next click
// (counted to the end of that sample's reading of the screen).
// --cpus=LIST pins the program (not the benchmark or the X server) to those
// cores, as taskset -c LIST would, in every mode.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "catalog/model_tree.h"
#include "catalog_generator.h"
#include "platform/dataset.h"
#include "screen_probe.h"

namespace fs = std::filesystem;
using namespace silvar;

namespace {

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::map<std::string, std::string> ReadStats(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (auto eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

// A program folder: the build's templates and installer, and the catalog's
// two tables linked in from where they were generated.
std::string MakeProgramFolder(const fs::path& where, const std::string& systemFrom) {
    fs::remove_all(where);
    fs::create_directories(where / "system");
    for (const char* sub : {"main", "userprofile", "Drivers"})
        fs::copy(fs::path(SILVAR_DEMO_DIR) / sub, where / sub, fs::copy_options::recursive);
    fs::remove(where / "main/temp.htm");
    for (const char* table : {"phones.db", "pars.db"})
        fs::create_symlink(fs::absolute(fs::path(systemFrom) / table), where / "system" / table);
    return where.string();
}

// The tree cache the program reads at start, built from the table.
void WriteTreeCache(const std::string& folder) {
    db::Database database;
    database.AddParam("PATH=" + folder + "/system/");
    database.Connect();
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName("phones.db");
    tel.Open();
    catalog::ModelTree tree;
    catalog::BuildModelTree(tree, tel);
    catalog::SaveModelTreeCache(tree, folder + "/system/phones.cfg");
}

struct Run {
    double ms = 0;
    long rss = 0, anon = 0;
    long nodes = 0;
};

void PinToCores(const std::string& list);
extern std::string g_cpus;

bool StartOnce(const std::string& exe, const std::string& folder, const std::string& registry,
               Run& run) {
    const std::string stats = folder + "/../start-stats.txt";
    fs::remove(stats);
    const long long start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("SILVAR_REGISTRY_FILE", registry.c_str(), 1);
        PinToCores(g_cpus);
        setenv("SILVAR_QUIT_AFTER_START", "1", 1);
        setenv("SILVAR_START_STATS", stats.c_str(), 1);
        const char* log = std::getenv("START_BENCH_LOG");  // the program's output, to look into
        const int null = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto s = ReadStats(stats);
    if (!s.count("monotonic_ns")) {
        std::fprintf(stderr, "start_bench: %s %d\n", WIFSIGNALED(status) ? "signal" : "exit",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return false;
    }
    run.ms = static_cast<double>(std::stoll(s.at("monotonic_ns")) - start) / 1e6;
    run.rss = std::stol(s.at("vm_rss_kb"));
    run.anon = std::stol(s.at("rss_anon_kb"));
    run.nodes = std::stol(s.at("tree_nodes"));
    return true;
}

// The proportional set size of a process and of all its descendants, in kB;
// anonKb: its anonymous part (what the processes hold themselves, apart from
// the library pages they share with other programs on the machine, whose
// share changes with what else runs).
long TreePssKb(pid_t root, long* anonKb = nullptr) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const auto close = line.rfind(')');  // the command may hold blanks
            if (close == std::string::npos) continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
                children[ppid].push_back(pid);
        }
        closedir(proc);
    }
    long total = 0;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line))
            if (line.rfind("Pss:", 0) == 0)
                total += std::atol(line.c_str() + 4);
            else if (anonKb && line.rfind("Pss_Anon:", 0) == 0)
                *anonKb += std::atol(line.c_str() + 9);
        for (pid_t c : children[pid]) todo.push_back(c);
    }
    return total;
}

struct Sample {
    long long ns;
    long pssKb, anonKb;
};

struct SearchRun {
    double listsMs = 0, buildMs = -1;
    // startKb: right after the start, before the index's build begins (the
    // last sample before its first moment, or before the click when no
    // build ran); clickKb: the last before the click; buildPeakKb: the
    // highest from the build's beginning to its end (the file written),
    // -1 when none ran; peakKb: the highest of the whole run after the
    // start; openKb: the last with the lists filled.
    long startKb = 0, clickKb = 0, buildPeakKb = -1, peakKb = 0, openKb = 0;
    // The same moments' anonymous PSS (see TreePssKb).
    long startAnonKb = 0, buildPeakAnonKb = -1, openAnonKb = 0;
};

// One run with the search opened; false when the program marked no lists.
bool SearchOpenOnce(const std::string& exe, const std::string& folder, const std::string& registry,
                    SearchRun& run) {
    const std::string stats = folder + "/../start-stats.txt";
    fs::remove(stats);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("SILVAR_REGISTRY_FILE", registry.c_str(), 1);
        PinToCores(g_cpus);
        setenv("SILVAR_BENCH_SEARCH_OPEN", "1", 1);
        setenv("SILVAR_START_STATS", stats.c_str(), 1);
        const char* log = std::getenv("START_BENCH_LOG");  // the program's output, to look into
        const int null = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<Sample> samples;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        long anon = 0;
        const long pss = TreePssKb(pid, &anon);
        samples.push_back({NowNs(), pss, anon});
        usleep(4000);
    }
    const auto s = ReadStats(stats);
    for (const char* key : {"started_ns", "search_click_ns", "lists_filled_ns", "ending_ns"})
        if (!s.count(key)) return false;
    const long long started = std::stoll(s.at("started_ns")),
                    click = std::stoll(s.at("search_click_ns")),
                    filled = std::stoll(s.at("lists_filled_ns")),
                    ending = std::stoll(s.at("ending_ns"));
    // The build's moments (a program that marks none: no build told apart).
    const bool built = s.count("index_build_begun_ns") && s.count("index_build_ended_ns");
    const long long begun = built ? std::stoll(s.at("index_build_begun_ns")) : click;
    const long long ended = built ? std::stoll(s.at("index_build_ended_ns")) : click;
    if (built && s.count("index_ready_ns"))
        run.buildMs = static_cast<double>(std::stoll(s.at("index_ready_ns")) - begun) / 1e6;
    run.listsMs = static_cast<double>(filled - click) / 1e6;
    const long long beforeBuild = std::min(begun, click);
    for (const Sample& m : samples) {
        if (m.ns > started && m.ns < beforeBuild) run.startKb = m.pssKb, run.startAnonKb = m.anonKb;
        if (m.ns > started && m.ns < click) run.clickKb = m.pssKb;
        if (built && m.ns >= begun && m.ns <= ended) {
            run.buildPeakKb = std::max(run.buildPeakKb, m.pssKb);
            run.buildPeakAnonKb = std::max(run.buildPeakAnonKb, m.anonKb);
        }
        if (m.ns > started && m.ns < ending) run.peakKb = std::max(run.peakKb, m.pssKb);
        if (m.ns > filled && m.ns < ending)  // the last before the end
            run.openKb = m.pssKb, run.openAnonKb = m.anonKb;
    }
    return true;
}

// "min / median / max" of figures, in the given unit.
std::string MinMedMax(std::vector<double> v, double unit) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    char out[64];
    std::snprintf(out, sizeof out, "%.0f / %.0f / %.0f", v.front() / unit, v[v.size() / 2] / unit,
                  v.back() / unit);
    return out;
}

int SearchOpenBench(const std::string& exe, const std::string folders[2], const char* names[2],
                    const std::string& registry, int runs) {
    std::printf("whole program's PSS in MB (main and browser helpers); ms from the click\n"
                "index built in the run: start = right after the start, before the build "
                "begins;\n  at click = the last sample before the click; build peak = the "
                "highest from the build's\n  beginning to its file written; peak = the highest "
                "of the run; build ms = begun to index ready\n");
    std::printf("%-10s %6s %8s %10s %6s %6s %9s %8s | %10s %6s %6s\n", "catalog", "start",
                "at click", "build peak", "peak", "open", "lists new", "build ms", "lists file",
                "start", "open");
    for (int k = 0; k < 2; ++k) {
        std::vector<SearchRun> builtRuns, readRuns;
        for (int i = 0; i < runs; ++i) {
            SearchRun built, read;
            fs::remove(folders[k] + "/system/search.idx");
            if (!SearchOpenOnce(exe, folders[k], registry, built) ||
                !SearchOpenOnce(exe, folders[k], registry, read)) {
                std::fprintf(stderr, "start_bench: %s: the program marked no lists\n", exe.c_str());
                return 1;
            }
            std::printf("%-10s %6.0f %8.0f %10.0f %6.0f %6.0f %9.0f %8.0f | %10.0f %6.0f %6.0f\n",
                        names[k], built.startKb / 1024.0, built.clickKb / 1024.0,
                        built.buildPeakKb / 1024.0, built.peakKb / 1024.0, built.openKb / 1024.0,
                        built.listsMs, built.buildMs, read.listsMs, read.startKb / 1024.0,
                        read.openKb / 1024.0);
            std::fflush(stdout);
            builtRuns.push_back(built);
            readRuns.push_back(read);
        }
        auto spread = [&](const std::vector<SearchRun>& v, auto field, double unit) {
            std::vector<double> x;
            for (const SearchRun& r : v) x.push_back(static_cast<double>(field(r)));
            return MinMedMax(x, unit);
        };
        std::printf("%s, min / median / max of %d: start %s MB, build peak %s MB, peak %s MB, "
                    "open %s MB, lists new %s ms, build %s ms; from the file: lists %s ms, "
                    "start %s MB, open %s MB\n",
                    names[k], runs, spread(builtRuns, [](auto& r) { return r.startKb; }, 1024).c_str(),
                    spread(builtRuns, [](auto& r) { return r.buildPeakKb; }, 1024).c_str(),
                    spread(builtRuns, [](auto& r) { return r.peakKb; }, 1024).c_str(),
                    spread(builtRuns, [](auto& r) { return r.openKb; }, 1024).c_str(),
                    spread(builtRuns, [](auto& r) { return r.listsMs; }, 1).c_str(),
                    spread(builtRuns, [](auto& r) { return r.buildMs; }, 1).c_str(),
                    spread(readRuns, [](auto& r) { return r.listsMs; }, 1).c_str(),
                    spread(readRuns, [](auto& r) { return r.startKb; }, 1024).c_str(),
                    spread(readRuns, [](auto& r) { return r.openKb; }, 1024).c_str());
        std::printf("%s, anonymous part: start %s MB, build peak %s MB, open %s MB; from the "
                    "file: start %s MB, open %s MB\n",
                    names[k], spread(builtRuns, [](auto& r) { return r.startAnonKb; }, 1024).c_str(),
                    spread(builtRuns, [](auto& r) { return r.buildPeakAnonKb; }, 1024).c_str(),
                    spread(builtRuns, [](auto& r) { return r.openAnonKb; }, 1024).c_str(),
                    spread(readRuns, [](auto& r) { return r.startAnonKb; }, 1024).c_str(),
                    spread(readRuns, [](auto& r) { return r.openAnonKb; }, 1024).c_str());
        std::fflush(stdout);
    }
    return 0;
}

std::string g_cpus;  // --cpus: the program's cores, every mode

// Pins the calling process to the cores of a list such as "0,1" or "0-3".
void PinToCores(const std::string& list) {
    if (list.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t at = 0;
    while (at < list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string part = list.substr(at, comma - at);
        const size_t dash = part.find('-');
        const int from = std::atoi(part.c_str());
        const int to = dash == std::string::npos ? from : std::atoi(part.c_str() + dash + 1);
        for (int c = from; c <= to; ++c) CPU_SET(c, &set);
        at = comma + 1;
    }
    sched_setaffinity(0, sizeof set, &set);
}

bench::ScreenRect ParseRect(const std::string& text) {
    bench::ScreenRect r;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4) return {};
    return r;
}

// A look at the screen: begun at ns, the pixels read by doneNs.
struct ProbeSample {
    long long ns, doneNs;
    uint64_t page, result;
};

struct ClickTimes {
    std::vector<double> mainTree, resultTree, search;
};

// When the area settled after a click: the first sample of the window from
// which every later one shows what the last one shows. -1 when the area
// ended as it was before the click (nothing seen to change).
double ShownAfter(const std::vector<ProbeSample>& samples, long long click, long long end,
                  uint64_t ProbeSample::*area) {
    long before = -1, first = -1, last = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].doneNs < click) before = static_cast<long>(i);
        if (samples[i].ns >= click && samples[i].doneNs < end) {
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
    }
    if (first < 0 || before < 0) return -1;
    const uint64_t final = samples[last].*area;
    if (final == samples[before].*area) return -1;
    long settled = last;
    while (settled > first && samples[settled - 1].*area == final) --settled;
    return static_cast<double>(samples[settled].doneNs - click) / 1e6;
}

bool ClicksOnce(const std::string& exe, const std::string& folder, const std::string& registry,
                int rounds, const std::string& cpus, ClickTimes& times) {
    const std::string stats = folder + "/../start-stats.txt";
    fs::remove(stats);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        PinToCores(cpus);
        setenv("SILVAR_REGISTRY_FILE", registry.c_str(), 1);
        setenv("SILVAR_BENCH_CLICKS", std::to_string(rounds).c_str(), 1);
        setenv("SILVAR_START_STATS", stats.c_str(), 1);
        const char* log = std::getenv("START_BENCH_LOG");  // the program's output, to look into
        const int null = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bench::ScreenProbe probe;
    bench::ScreenRect page, result;
    std::vector<ProbeSample> samples;
    long long lastRead = 0;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const long long now = NowNs();
        if ((page.Empty() || result.Empty()) && now - lastRead > 50000000LL) {
            lastRead = now;
            const auto s = ReadStats(stats);
            if (s.count("page_rect")) page = ParseRect(s.at("page_rect"));
            if (s.count("result_rect")) result = ParseRect(s.at("result_rect"));
        }
        const uint64_t pageNow = probe.Fingerprint(page), resultNow = probe.Fingerprint(result);
        samples.push_back({now, NowNs(), pageNow, resultNow});
        usleep(2000);
    }
    // The marks in time order; each click's window ends at the next mark (the
    // program marks the end of its wait after each click, before it moves on).
    const auto s = ReadStats(stats);
    std::vector<std::pair<long long, std::string>> marks;
    for (const auto& [key, value] : s)
        if (key.size() > 3 && key.compare(key.size() - 3, 3, "_ns") == 0)
            marks.push_back({std::stoll(value), key});
    std::sort(marks.begin(), marks.end());
    if (marks.empty() || samples.size() < 2) {
        std::fprintf(stderr, "start_bench: %zu figures, %zu samples, %s %d\n", s.size(),
                     samples.size(), WIFSIGNALED(status) ? "signal" : "exit",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return false;
    }
    std::fprintf(stderr, "%zu screen samples, one every %.1f ms\n", samples.size(),
                 static_cast<double>(samples.back().ns - samples.front().ns) / 1e6 /
                     static_cast<double>(samples.size() - 1));
    for (size_t i = 0; i < marks.size(); ++i) {
        const long long end = i + 1 < marks.size() ? marks[i + 1].first : samples.back().ns + 1;
        const std::string& key = marks[i].second;
        if (key.rfind("main_click_", 0) == 0)
            times.mainTree.push_back(ShownAfter(samples, marks[i].first, end, &ProbeSample::page));
        else if (key.rfind("result_click_", 0) == 0)
            times.resultTree.push_back(
                ShownAfter(samples, marks[i].first, end, &ProbeSample::page));
        else if (key.rfind("search_click_", 0) == 0)
            times.search.push_back(ShownAfter(samples, marks[i].first, end, &ProbeSample::result));
    }
    return true;
}

// "min / median / max" of the times seen, and how many clicks showed nothing.
std::string Spread(std::vector<double> v) {
    const size_t all = v.size();
    if (std::getenv("START_BENCH_EACH")) {
        for (double x : v) std::fprintf(stderr, " %.0f", x);
        std::fprintf(stderr, "\n");
    }
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    char out[96];
    std::snprintf(out, sizeof out, "%4.0f / %4.0f / %4.0f", v.front(), v[v.size() / 2], v.back());
    std::string text = out;
    if (v.size() < all) text += " (" + std::to_string(all - v.size()) + " unseen)";
    return text;
}

int ClicksBench(const std::string& exe, const std::string folders[2], const char* names[2],
                const std::string& registry, int rounds, const std::string& cpus) {
    std::printf("click to shown, ms (min / median / max of %d)%s%s\n", rounds,
                cpus.empty() ? "" : ", program on cores ", cpus.c_str());
    std::printf("%-10s | %-22s | %-22s | %-22s\n", "catalog", "main tree to page",
                "result tree to page", "search to result tree");
    for (int k = 0; k < 2; ++k) {
        ClickTimes t;
        if (!ClicksOnce(exe, folders[k], registry, rounds, cpus, t)) {
            std::fprintf(stderr, "start_bench: %s: the program marked no clicks\n", exe.c_str());
            return 1;
        }
        std::printf("%-10s | %-22s | %-22s | %-22s\n", names[k], Spread(t.mainTree).c_str(),
                    Spread(t.resultTree).c_str(), Spread(t.search).c_str());
        std::fflush(stdout);
    }
    return 0;
}

// The median of the runs' figures.
Run Median(std::vector<Run> runs) {
    Run m;
    auto mid = [&](auto field) {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(static_cast<double>(field(r)));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    m.ms = mid([](const Run& r) { return r.ms; });
    m.rss = static_cast<long>(mid([](const Run& r) { return r.rss; }));
    m.anon = static_cast<long>(mid([](const Run& r) { return r.anon; }));
    m.nodes = runs.front().nodes;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    int models = 1000000, runs = 5;
    bool searchOpen = false, clicks = false, runsGiven = false;
    std::string cpus;
    std::string exe = SILVAR_EXE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--models=", 0) == 0)
            models = std::atoi(a.c_str() + 9);
        else if (a.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(a.c_str() + 7)), runsGiven = true;
        else if (a == "--search-open")
            searchOpen = true;
        else if (a == "--clicks")
            clicks = true;
        else if (a.rfind("--cpus=", 0) == 0)
            cpus = g_cpus = a.substr(7);
        else if (a.rfind("--exe=", 0) == 0)
            exe = a.substr(6);  // another build, to compare
        else {
            std::fprintf(
                stderr,
                "usage: start_bench [--models=N] [--runs=N] [--exe=SILVAR] [--search-open]\n"
                "       start_bench --clicks [--runs=20]    (each also takes --cpus=0,1)\n");
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "start_bench: needs a display (run under xvfb-run -a)\n");
        return 2;
    }
    const fs::path root = fs::path(SILVAR_BENCH_CACHE) / "start";
    fs::create_directories(root);
    const std::string registry = (root / "registry.ini").string();

    bench::CatalogOptions options;
    options.models = models;
    const std::string large =
        MakeProgramFolder(root / ("catalog-" + std::to_string(models)) / "program",
                          bench::CachedCatalog(SILVAR_BENCH_CACHE, options));
    WriteTreeCache(large);
    const std::string demo =
        MakeProgramFolder(root / "demo" / "program", std::string(SILVAR_DEMO_DIR) + "/system");
    WriteTreeCache(demo);
    // The engine registration the program checks first.
    const std::string install = "cd '" + large + "' && SILVAR_REGISTRY_FILE='" + registry +
                                "' ./Drivers/BDE.exe --if-missing > /dev/null";
    if (std::system(install.c_str()) != 0) return 1;

    const std::string folders[2] = {demo, large};
    const char* names[2] = {"demo", "generated"};
    if (searchOpen) return SearchOpenBench(exe, folders, names, registry, runs);
    if (clicks) return ClicksBench(exe, folders, names, registry, runsGiven ? runs : 20, cpus);
    std::printf("%-26s %10s %12s %12s %14s %10s\n", "catalog", "nodes", "start ms", "slowest ms",
                "VmRSS MB", "own MB");
    Run figures[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<Run> done;
        StartOnce(exe, folders[k], registry, figures[k]);  // warms the file cache
        for (int i = 0; i < runs; ++i) {
            Run r;
            if (!StartOnce(exe, folders[k], registry, r)) {
                std::fprintf(stderr, "start_bench: %s: the program wrote no figures\n",
                             exe.c_str());
                return 1;
            }
            done.push_back(r);
        }
        figures[k] = Median(done);
        double slowest = 0;
        for (const Run& r : done) slowest = std::max(slowest, r.ms);
        std::printf("%-26s %10ld %12.0f %12.0f %14.1f %10.1f\n", names[k], figures[k].nodes,
                    figures[k].ms, slowest, figures[k].rss / 1024.0, figures[k].anon / 1024.0);
    }
    std::printf("tree of %ld nodes adds %.1f MB of the process's own memory\n", figures[1].nodes,
                (figures[1].anon - figures[0].anon) / 1024.0);
    return 0;
}
