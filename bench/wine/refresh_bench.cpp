// The refresh pass in a visible window, with 0, 50 and 200 extra processes, against its floor: the same
// platform calls and a fill of the same rows with redraw off.

#include "bench/wine/Floor.h"
#include "bench/wine/Extras.h"
#include "bench/wine/WineBench.h"
#include "checks/FactWorker.h"
#include "checks/ServiceJoin.h"
#include "inventory/Inventory.h"
#include "tests/e2e/Remote.h"
#include "tests/sim/CheckBoxInventory.h"

#include <psapi.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// A visible window with a five-column list as the main window has it, full-row selection and one icon.
class ListFrame {
public:
    ListFrame() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "KernlistBenchFrame";
        ::RegisterClassA(&wc);
        frame = Required(::CreateWindowExA(0, wc.lpszClassName, "Kernlist bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                           0, 820, 520, nullptr, nullptr, wc.hInstance, nullptr),
                         "frame window");
        list = Required(::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                          WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10,
                                          60, 790, 400, frame, nullptr, wc.hInstance, nullptr),
                        "list view");
        SetUpList(list);
        Settle(frame);
    }
    ~ListFrame() { ::DestroyWindow(frame); }
    ListFrame(const ListFrame&) = delete;
    ListFrame& operator=(const ListFrame&) = delete;

    HWND frame, list;
};

int Rows(HWND list) { return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

// Kernlist's pass and the floor's, each until the window has painted the result.
Pairs RefreshPairs(ListFrame& window, CheckBoxInventory& inventory, bool processes, const std::string& what, int rounds,
                   int& rows) {
    inventory.checkBox = processes;
    Pairs p = RunPairs(
        what, "ms", rounds,
        [&] {
            double start = NowMs();
            inventory.RefreshList();
            Settle(window.frame);
            return NowMs() - start;
        },
        [&] {
            double start = NowMs();
            FloorRefresh(window.list, processes, 0);
            Settle(window.frame);
            return NowMs() - start;
        });
    rows = Rows(window.list);
    p.what += " (" + std::to_string(rows) + " rows)";
    return p;
}

// With the Service column shown, a refresh also reads the driver services and joins them with the modules, as the
// dialog does: on its worker's thread (one that waits between runs, made before the figures), given the run once
// the rows are in the list and painted; the figure ends when both are done. The floor is its refresh and then
// the same services read plainly.
Pairs RefreshWithServicesPairs(ListFrame& window, CheckBoxInventory& inventory, int rounds) {
    inventory.checkBox = FALSE;
    CFactWorker<int> worker;
    HANDLE ended = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    unsigned generation = 0;
    auto servicesRun = [&] {
        const CSystemFolders folders = SystemFoldersOf(inventory);
        const CRowTable rows = inventory.m_rows;
        worker.Start(
            ++generation, {},
            [folders, rows](const std::atomic<bool>&) {
                std::vector<CDriverService> services;
                ReadDriverServices(folders, services);
                const CServiceTable joined = JoinServices(rows, services, folders);
                return CString();
            },
            nullptr, [ended] { ::SetEvent(ended); });
    };
    servicesRun();
    ::WaitForSingleObject(ended, INFINITE);
    Pairs pairs = RunPairs(
        "refresh, modules only, with the Service column", "ms", rounds,
        [&] {
            double start = NowMs();
            inventory.RefreshList();
            ::RedrawWindow(window.frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            servicesRun();
            Settle(window.frame);
            ::WaitForSingleObject(ended, INFINITE);
            return NowMs() - start;
        },
        [&] {
            double start = NowMs();
            FloorRefresh(window.list, false, 0);
            Settle(window.frame);
            PlainServiceQuery();
            return NowMs() - start;
        });
    worker.Stop();
    ::CloseHandle(ended);
    return pairs;
}

} // namespace

void StartExtraProcesses(std::deque<e2e::CChildProcess>& extras, const char* self, int count) {
    const std::string command = "\"" + std::string(self) + "\" idle " + std::to_string(::GetCurrentProcessId());
    for (int i = 0; i < count; ++i)
        if (!extras.emplace_back().Start(command)) extras.pop_back();
    // Ready when its main module can be read: a pass then names it as it would any other process.
    for (const e2e::CChildProcess& extra : extras)
        for (int tries = 0; tries < 6000; ++tries) {
            HMODULE module;
            DWORD needed;
            if (::EnumProcessModules(extra.Handle(), &module, sizeof module, &needed)) break;
            ::Sleep(10);
        }
}

int IdleChild(DWORD parentPid) {
    HANDLE parent = ::OpenProcess(SYNCHRONIZE, FALSE, parentPid);
    if (parent) ::WaitForSingleObject(parent, INFINITE);
    return 0;
}

void RefreshBenchmarks(bool smoke, const char* selfPath) {
    ListFrame window;
    CheckBoxInventory inventory;
    inventory.m_list.m_hWnd = window.list;
    inventory.PrepareSystemLocations();
    const int rounds = smoke ? 1 : 7;

    int rows = 0;
    // A first pass of each kind outside the figures: libraries and files are cached after it.
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    FloorRefresh(window.list, true, 0);
    PrintPairs(RefreshPairs(window, inventory, false, "refresh, modules only", rounds, rows));
    PrintPairs(RefreshWithServicesPairs(window, inventory, rounds));

    std::vector<int> extras = smoke ? std::vector<int>{0} : std::vector<int>{0, 50, 200};
    std::vector<Pairs> byExtras;
    std::vector<int> rowCounts;
    for (int extra : extras) {
        std::deque<e2e::CChildProcess> started;
        StartExtraProcesses(started, selfPath, extra);
        byExtras.push_back(RefreshPairs(window, inventory, true,
                                        "refresh with processes, " + std::to_string(extra) + " extra", rounds, rows));
        rowCounts.push_back(rows);
        PrintPairs(byExtras.back());
    }
    for (size_t i = 1; i < byExtras.size(); ++i)
        PrintGrowth("refresh, " + std::to_string(rowCounts[0]) + " to " + std::to_string(rowCounts[i]) + " rows",
                    byExtras[0], byExtras[i], double(rowCounts[i]) / double(rowCounts[0]));
}
