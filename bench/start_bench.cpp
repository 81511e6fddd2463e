// The start of the program on a large catalog, as a user meets it: a timed
// run of the real executable from its tree cache, against the demo catalog.
//
//   xvfb-run -a start_bench [--models=1000000] [--runs=5]
//
// Each run starts silvar in a program folder of its own (the benchmarks'
// generated catalog, its tree cache written beforehand) and lets it end once
// the start's events are handled. The program then writes when its tree was
// shown and how much memory it holds; the time is counted from the fork. The
// tree's share is the difference of the process's own (anonymous) memory
// between the large catalog and the demo catalog of 71 models.
#include <fcntl.h>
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
        fs::copy(fs::path(SILVAR_PROGRAM_DIR) / sub, where / sub, fs::copy_options::recursive);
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

bool StartOnce(const std::string& exe, const std::string& folder, const std::string& registry,
               Run& run) {
    const std::string stats = folder + "/../start-stats.txt";
    fs::remove(stats);
    const long long start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("SILVAR_REGISTRY_FILE", registry.c_str(), 1);
        setenv("SILVAR_QUIT_AFTER_START", "1", 1);
        setenv("SILVAR_START_STATS", stats.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto s = ReadStats(stats);
    if (!s.count("monotonic_ns")) return false;
    run.ms = static_cast<double>(std::stoll(s.at("monotonic_ns")) - start) / 1e6;
    run.rss = std::stol(s.at("vm_rss_kb"));
    run.anon = std::stol(s.at("rss_anon_kb"));
    run.nodes = std::stol(s.at("tree_nodes"));
    return true;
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
    std::string exe = SILVAR_EXE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--models=", 0) == 0)
            models = std::atoi(a.c_str() + 9);
        else if (a.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--exe=", 0) == 0)
            exe = a.substr(6);  // another build, to compare
        else {
            std::fprintf(stderr, "usage: start_bench [--models=N] [--runs=N] [--exe=SILVAR]\n");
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
        MakeProgramFolder(root / "demo" / "program", std::string(SILVAR_PROGRAM_DIR) + "/system");
    WriteTreeCache(demo);
    // The engine registration the program checks first.
    const std::string install = "cd '" + large + "' && SILVAR_REGISTRY_FILE='" + registry +
                                "' ./Drivers/BDE.exe --if-missing > /dev/null";
    if (std::system(install.c_str()) != 0) return 1;

    std::printf("%-26s %10s %12s %14s %10s\n", "catalog", "nodes", "start ms", "VmRSS MB",
                "own MB");
    Run figures[2];
    const std::string folders[2] = {demo, large};
    const char* names[2] = {"demo", "generated"};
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
        std::printf("%-26s %10ld %12.0f %14.1f %10.1f\n", names[k], figures[k].nodes, figures[k].ms,
                    figures[k].rss / 1024.0, figures[k].anon / 1024.0);
    }
    std::printf("tree of %ld nodes adds %.1f MB of the process's own memory\n", figures[1].nodes,
                (figures[1].anon - figures[0].anon) / 1024.0);
    return 0;
}
