// The refresh pass: system locations, the module rows, and how every name becomes a row.

#include "inventory/Inventory.h"

#include "framework/Afx.h"
#include "framework/Mbcs.h"
#include "platform/Host.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void CapitalizeFirstByte(CString& text) {
    if (!text.IsEmpty()) text.SetAt(0, static_cast<char>(TheHost().ToUpper(static_cast<unsigned char>(text.GetAt(0)))));
}

// Lower-case with the first byte upper-cased, as the system locations are kept.
void LowerWithCapital(CString& text) {
    text.MakeLower();
    CapitalizeFirstByte(text);
}

bool BeginsWith(const CString& text, const char* prefix) { return text.Find(prefix) == 0; }

} // namespace

CInventory::CInventory() : m_bIncludeProcesses(FALSE), m_nIconImage(0), m_bWow64(FALSE) {}

void CInventory::PrepareSystemLocations() {
    Host& host = TheHost();
    m_strSystemDir = host.GetSystemDirectoryA();
    m_strSystemRoot = host.GetEnvironmentVariableA("Systemroot");
    m_strSystemDrive = host.GetEnvironmentVariableA("SystemDrive");
    LowerWithCapital(m_strSystemDir);
    LowerWithCapital(m_strSystemRoot);
    LowerWithCapital(m_strSystemDrive);

    m_bWow64 = host.IsWow64Process();
    m_strNativeSystemDir.Empty();
    const char* separator = MbsRChr(m_strSystemDir, '\\');
    if (m_bWow64 && separator)
        m_strNativeSystemDir = m_strSystemDir.Left(static_cast<int>(separator - m_strSystemDir)) + "\\sysnative";
}

CString CInventory::NativePath(const CString& path) {
    if (m_strNativeSystemDir.IsEmpty()) return path;
    // Compared in full form, so that a relative name or one with "..", or forward slashes, counts too.
    CString full = TheHost().GetFullPathNameA(path);
    CString folded = full, systemDir = m_strSystemDir;
    folded.MakeLower();
    systemDir.MakeLower();
    const int length = systemDir.GetLength();
    if (folded.Left(length) != systemDir || (folded.GetLength() > length && folded.GetAt(length) != '\\')) return path;
    return m_strNativeSystemDir + full.Mid(length);
}

void CInventory::RefreshList() {
    CWaitCursor wait;
    UpdateData(TRUE);
    m_rows.clear();

    if (TheHost().GetPlatformId() != VER_PLATFORM_WIN32_NT)
        AfxMessageBox("Error: You will at least need an NT based system!", MB_OK);

    CRowTable modules;
    const BOOL bQueried = QueryModuleNames(modules);
    SortByFileName(modules);

    // Emptied and filled without drawing: a visible list repaints at every change, which costs far more than
    // the rows themselves. The messages above come up over the last pass's rows; none comes up from here on,
    // so nothing shows the list half-drawn.
    CRedrawOff redrawOff(m_list);
    if (m_list.m_hWnd) {
        m_list.DeleteAllItems();
        SetFirstColumnTitle(m_bIncludeProcesses);
    }
    if (!bQueried) return;
    AddRows(std::move(modules));
    if (m_bIncludeProcesses) AddProcessRows();
    if (m_order.IsChosen()) ApplyOrder();
}

void CInventory::SetFirstColumnTitle(BOOL bIncludeProcesses) {
    CHeaderCtrl header = m_list.GetHeaderCtrl();
    if (!header) return;
    header.SetItemText(0, ColumnTitle(CInventoryRow::kFileName, bIncludeProcesses));
}

int CompareFileNames(const void* a, const void* b) {
    return MbsICompare(FileNamePart(*static_cast<const CString*>(a)), FileNamePart(*static_cast<const CString*>(b)));
}

namespace {

// The order of CompareFileNames, with each file-name part folded once rather than at every comparison.
// Neither this sort nor qsort is stable: names that compare equal may come in either order.
template <class Item, class NameOf> void SortByFileNamePart(std::vector<Item>& items, NameOf nameOf) {
    struct Keyed {
        std::string key;
        size_t index;
    };
    CMbcsTable table;
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keyed.push_back({MbsICompareKey(FileNamePart(nameOf(items[i])), table), i});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed)
        sorted.push_back(std::move(items[k.index]));
    items.swap(sorted);
}

} // namespace

void CInventory::SortByFileName(CStringArray& names) {
    SortByFileNamePart(names, [](const CString& name) -> LPCSTR { return name; });
}

void CInventory::SortByFileName(CRowTable& rows) {
    SortByFileNamePart(rows, [](const CInventoryRow& row) -> LPCSTR { return row.path; });
}

void SplitPath(const CString& path, CString& folder, CString& fileName) {
    const char* text = path;
    const char* separator = LastPathSeparator(text);
    if (!separator) {
        folder = kNoData;
        fileName = path;
        return;
    }
    folder = CString(text, static_cast<size_t>(separator - text));
    fileName = separator + 1;
}

void CInventory::AddRows(CRowTable reported) {
    for (CInventoryRow& row : reported)
        AddRow(std::move(row));
}

void CInventory::AddRow(CInventoryRow row) {
    const CString name = row.path;
    CString path = name;
    path.MakeLower();

    if (path.IsEmpty() || !MbsChr(path, '\\')) {
        path = m_strSystemDir + (row.bProcess ? "\\" : "\\drivers\\") + path;
    } else if (BeginsWith(path, "\\systemroot\\")) {
        path.Replace("\\systemroot", m_strSystemRoot);
    } else if (BeginsWith(path, "\\??\\")) {
        path.Replace("\\??\\", "");
    } else if (BeginsWith(path, "\\")) {
        path = m_strSystemDrive + path;
    }

    // The file that is read, which differs from the path shown only under WOW64.
    CString file = NativePath(path);
    if (TheHost().GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
        path = name;
        file = NativePath(path);
    }

    row.path = path;
    CString& folder = row.cells[CInventoryRow::kFolder];
    SplitPath(path, folder, row.cells[CInventoryRow::kFileName]);
    CapitalizeFirstByte(folder);
    // The exports' path is the folder column and the file name, so a script sees one case rule in both.
    CapitalizeFirstByte(row.path);
    SetVersionCells(file, row);

    row.id = static_cast<unsigned>(m_rows.size()) + 1;
    m_rows.push_back(std::move(row));
    ShowRow(m_rows.back());
}

void CInventory::ShowRow(const CInventoryRow& row) {
    if (!m_list.m_hWnd) return;
    CString scratch;
    int item = m_list.InsertItem(0x7fffffff, ListCell(row, 0, scratch), RowImage(row));
    for (int column = 1, count = ListColumnCount(); column < count; ++column)
        m_list.SetItemText(item, column, ListCell(row, column, scratch));
}
