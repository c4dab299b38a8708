// How long Close and Refresh take while the dialog's check reads large lists beside the program: Kernlist with
// three large lists in its "blocklists" folder against the same Kernlist with the folder empty (the floor), each
// clicked as soon as the filled list shows, when the check is still reading its lists.

#include "bench/wine/WineBench.h"
#include "tests/e2e/Driver.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Wine's X11 driver waits for a window manager whenever a top-level window goes under Xvfb; with unmanaged
// windows a program's own Close time shows. The setting is put back as it was.
class CUnmanagedWindows {
public:
    CUnmanagedWindows() {
        if (!::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version")) return; // not under Wine
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &m_key, nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof m_previous;
        m_hadValue = ::RegQueryValueExA(m_key, "Managed", nullptr, nullptr, reinterpret_cast<BYTE*>(m_previous),
                                        &size) == ERROR_SUCCESS;
        ::RegSetValueExA(m_key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    }
    ~CUnmanagedWindows() {
        if (!m_key) return;
        if (m_hadValue)
            ::RegSetValueExA(m_key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_previous),
                             static_cast<DWORD>(std::strlen(m_previous) + 1));
        else
            ::RegDeleteValueA(m_key, "Managed");
        ::RegCloseKey(m_key);
    }
    CUnmanagedWindows(const CUnmanagedWindows&) = delete;
    CUnmanagedWindows& operator=(const CUnmanagedWindows&) = delete;

private:
    HKEY m_key = nullptr;
    bool m_hadValue = false;
    char m_previous[16] = {};
};

bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    ::CloseHandle(file);
    return ok;
}

// A tab-separated list of about bytes bytes, of samples that no file has.
std::string SampleList(size_t bytes) {
    std::string list = "id\tcategory\tsha256\n";
    char line[128];
    for (unsigned i = 0; list.size() < bytes; ++i) {
        std::snprintf(line, sizeof line, "bench-%u\tvulnerable\t%064x\n", i, i);
        list += line;
    }
    return list;
}

// A policy of about bytes bytes: deny rules by image hash, each referenced by the kernel scenario.
std::string PolicyList(size_t bytes) {
    std::string rules, refs;
    char rule[256];
    for (unsigned i = 0; rules.size() + refs.size() < bytes; ++i) {
        std::snprintf(rule, sizeof rule, "<Deny ID=\"ID_DENY_%u\" FriendlyName=\"bench %u\" Hash=\"%064X\"/>\n", i, i,
                      i);
        rules += rule;
        std::snprintf(rule, sizeof rule, "<FileRuleRef RuleID=\"ID_DENY_%u\"/>\n", i);
        refs += rule;
    }
    return "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><FileRules>\n" + rules +
           "</FileRules><SigningScenarios><SigningScenario Value=\"131\" ID=\"ID_S\"><ProductSigners><FileRulesRef>\n" +
           refs + "</FileRulesRef></ProductSigners></SigningScenario></SigningScenarios></SiPolicy>\n";
}

// A copy of Kernlist in a folder of its own, with the lists beside it (none: an empty "blocklists" folder).
std::string PlaceCopy(const char* kernlistPath, const std::string& folder, size_t listBytes) {
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::CreateDirectoryA((folder + "\\blocklists").c_str(), nullptr);
    const std::string exe = folder + "\\Kernlist.exe";
    if (!::CopyFileA(kernlistPath, exe.c_str(), FALSE)) return std::string();
    if (listBytes) {
        WriteText(folder + "\\blocklists\\a.tsv", SampleList(listBytes));
        WriteText(folder + "\\blocklists\\b.xml", PolicyList(listBytes));
        WriteText(folder + "\\blocklists\\c.tsv", SampleList(listBytes));
    }
    return exe;
}

// Starts the copy and waits for its filled list; null when it does not come.
HWND StartFilled(e2e::CChildProcess& process, const std::string& exe) {
    if (!process.Start("\"" + exe + "\"")) return nullptr;
    HWND dialog = e2e::WaitForMainDialog(process.Id());
    HWND list = dialog ? ::GetDlgItem(dialog, e2e::kList) : nullptr;
    if (!list || !e2e::WaitUntil([&] { return e2e::Send(list, LVM_GETITEMCOUNT) > 0; })) return nullptr;
    return dialog;
}

// A click on Refresh: the time until its handler has run.
double RefreshMs(const std::string& exe) {
    e2e::CChildProcess process;
    HWND dialog = StartFilled(process, exe);
    if (!dialog) return 0;
    double start = NowMs();
    e2e::Send(::GetDlgItem(dialog, e2e::kRefresh), BM_CLICK);
    double ms = NowMs() - start;
    e2e::PostClick(dialog, e2e::kClose);
    process.WaitForExit();
    return ms;
}

// A click on Close: the time until the process has ended.
double CloseMs(const std::string& exe) {
    e2e::CChildProcess process;
    HWND dialog = StartFilled(process, exe);
    if (!dialog) return 0;
    double start = NowMs();
    e2e::PostClick(dialog, e2e::kClose);
    if (!process.WaitForExit()) return 0;
    return NowMs() - start;
}

} // namespace

void CloseBenchmarks(bool smoke, const char* kernlistPath) {
    CUnmanagedWindows unmanaged;
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string base = std::string(temp) + "kernlist-close-bench";
    ::CreateDirectoryA(base.c_str(), nullptr);
    const size_t listBytes = smoke ? 64 * 1024 : 16 * 1024 * 1024;
    const std::string withLists = PlaceCopy(kernlistPath, base + "\\lists", listBytes);
    const std::string withoutLists = PlaceCopy(kernlistPath, base + "\\none", 0);
    if (withLists.empty() || withoutLists.empty()) {
        std::printf("close: cannot copy %s\n", kernlistPath);
        return;
    }
    const std::string size = smoke ? "64 KiB" : "16 MiB";
    const int rounds = smoke ? 1 : 5;
    PrintPairs(RunPairs(
        "Refresh, three lists of " + size + " being read", "ms", rounds, [&] { return RefreshMs(withLists); },
        [&] { return RefreshMs(withoutLists); }));
    PrintPairs(RunPairs(
        "Close, three lists of " + size + " being read", "ms", rounds, [&] { return CloseMs(withLists); },
        [&] { return CloseMs(withoutLists); }));
}
