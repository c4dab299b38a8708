// kernlist-cli against console floors: a start that does nothing (--version) against a bare console program,
// a run with the driver services against the same run without them, and a run with the process list at 11 and
// at 111 rows against a console program doing the same platform calls plainly. Each timed run's output goes to
// NUL; a run is timed from its start to its end. Before the figures, one run of each side writes to a file, and
// the two reports must agree line for line: a floor that lists other rows would make the ratio meaningless.

#include "bench/wine/Extras.h"
#include "bench/wine/WineBench.h"
#include "tests/e2e/Remote.h"

#include <cctype>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Starts are short and vary with whatever else the machine does: many pairs, fewer where a run is long.
const int kShortRounds = 41;
const int kLongRounds = 15;

// Runs the command to its end with its standard handles on output (input and error on NUL); its time in ms
// and its exit code.
double RunWithOutput(const std::string& command, HANDLE output, DWORD* exitCode) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdError = nul;
    startup.hStdOutput = output ? output : nul;
    std::string line = command;
    PROCESS_INFORMATION info = {};
    const double start = NowMs();
    double ms = 0;
    if (::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ms = NowMs() - start;
        if (exitCode) ::GetExitCodeProcess(info.hProcess, exitCode);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    } else {
        std::printf("cli: cannot start %s\n", command.c_str());
    }
    ::CloseHandle(nul);
    return ms;
}

// Runs the command to its end with its output thrown away.
double RunToEnd(const std::string& command, DWORD* exitCode = nullptr) {
    return RunWithOutput(command, nullptr, exitCode);
}

// What the command writes to standard output, through a file.
std::string OutputOf(const std::string& command, const std::string& file) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return std::string();
    RunWithOutput(command, out, nullptr);
    ::CloseHandle(out);
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ::DeleteFileA(file.c_str());
    return text;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The report's lines as both sides must agree on them: the header without its time (the two runs need not
// fall in the same second), and without the row of the program that wrote it, which each side lists as
// itself.
std::vector<std::string> ComparableLines(const std::string& report, const std::string& selfName) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (lines.empty()) line = line.substr(0, line.rfind("  -  "));
        if (line.rfind(selfName + " ", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// One run of each side into a file: true when their reports agree.
bool ReportsAgree(const std::string& cli, const char* cliPath, const std::string& floor, const char* floorPath,
                  bool printDifference) {
    char folder[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, folder);
    const std::string base = std::string(folder) + "kernlist-bench-" + std::to_string(::GetCurrentProcessId());
    const std::vector<std::string> a = ComparableLines(OutputOf(cli, base + "-cli.txt"), Lower(FileName(cliPath)));
    const std::vector<std::string> b =
        ComparableLines(OutputOf(floor, base + "-floor.txt"), Lower(FileName(floorPath)));
    if (a == b && a.size() > 4) return true;
    if (!printDifference) return false;
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    std::printf("cli: the floor's report differs from kernlist-cli's at line %zu (%zu and %zu lines):\n  %s\n  %s\n",
                i + 1, a.size(), b.size(), i < a.size() ? a[i].c_str() : "(end)",
                i < b.size() ? b[i].c_str() : "(end)");
    return false;
}

// The reports of both sides agree; a few tries, since a process of the system's own may start or end between
// the two runs. The first difference of the last try is printed.
bool SameReports(const std::string& cli, const char* cliPath, const std::string& floor, const char* floorPath) {
    const int kTries = 3;
    for (int attempt = 1; attempt <= kTries; ++attempt)
        if (ReportsAgree(cli, cliPath, floor, floorPath, attempt == kTries)) return true;
    return false;
}

std::string Quoted(const char* path) { return "\"" + std::string(path) + "\""; }

} // namespace

bool CliBenchmarks(bool smoke, const char* selfPath, const char* cliPath, const char* bareConsolePath,
                   const char* floorPath) {
    const std::string cli = Quoted(cliPath), bare = Quoted(bareConsolePath), floor = Quoted(floorPath);
    RunToEnd(cli + " --version"); // the files into the cache
    RunToEnd(bare);
    PrintPairs(RunPairs(
        "kernlist-cli --version vs bare console", "ms", smoke ? 1 : kShortRounds,
        [&] { return RunToEnd(cli + " --version"); }, [&] { return RunToEnd(bare); }));

    // The driver services: the same run with them and without, the modules' rows only.
    RunToEnd(cli + " --services --format csv");
    PrintPairs(RunPairs(
        "kernlist-cli --services vs without (csv)", "ms", smoke ? 1 : kShortRounds,
        [&] { return RunToEnd(cli + " --services --format csv"); }, [&] { return RunToEnd(cli + " --format csv"); }));

    bool same = true;
    std::deque<e2e::CChildProcess> extras;
    for (int target : {11, 111}) {
        if (smoke && target > 11) break;
        DWORD rows = 0;
        RunToEnd(floor, &rows);
        if (static_cast<int>(rows) < target) StartExtraProcesses(extras, selfPath, target - static_cast<int>(rows));
        RunToEnd(floor, &rows);
        same = SameReports(cli + " --processes", cliPath, floor, floorPath) && same;
        const std::string what = "kernlist-cli --processes, " + std::to_string(rows) + " rows";
        const int rounds = smoke ? 1 : target > 11 ? kLongRounds : kShortRounds;
        PrintPairs(RunPairs(
            what, "ms", rounds, [&] { return RunToEnd(cli + " --processes"); }, [&] { return RunToEnd(floor); }));
    }
    return same;
}
