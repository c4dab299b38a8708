// Path resolution, split and sort over any names and system locations, in code pages 1252 and 932. In 1252
// every row is checked against the rules worked out here byte by byte; in 932, where a backslash byte may be
// the second half of a character, the split must put the parts back together at a separator that starts a
// character, and a row shows either its name as received or a path that exists. Under WOW64 the existence
// check goes through the Sysnative alias, as the code's own NativePath makes it.

#include "tests/fuzz/FuzzCommon.h"

#include "framework/Mbcs.h"

#include <algorithm>
#include <vector>

namespace {

std::string LowerWithCapital(SimHost& host, const std::string& text) {
    std::string result = Lower(host, text);
    CapitalizeFirst(host, result);
    return result;
}

std::string ReplaceAll(const std::string& text, const std::string& old, const std::string& by) {
    std::string result;
    size_t from = 0;
    for (size_t at; (at = text.find(old, from)) != std::string::npos; from = at + old.size())
        result.append(text, from, at - from).append(by);
    return result + text.substr(from);
}

// Where a name leads in a single-byte code page.
std::string Resolved(SimHost& host, const std::string& name, bool process, const FuzzInventory& inventory) {
    std::string path = Lower(host, name);
    if (path.find('\\') == std::string::npos)
        return inventory.m_strSystemDir.str() + (process ? "\\" : "\\drivers\\") + path;
    if (path.rfind("\\systemroot\\", 0) == 0) return ReplaceAll(path, "\\systemroot", inventory.m_strSystemRoot.str());
    if (path.rfind("\\??\\", 0) == 0) return ReplaceAll(path, "\\??\\", "");
    if (path[0] == '\\') return inventory.m_strSystemDrive.str() + path;
    return path;
}

// The split of any code page, checked: the parts and the separator give the path back, the separator is the
// last backslash that starts a character, else the last such forward slash.
RowName CheckedSplit(const std::string& path) {
    CString folder, file;
    SplitPath(path, folder, file);
    const char* backslash = MbsRChr(path.c_str(), '\\');
    const char* slash = MbsRChr(path.c_str(), '/');
    if (!backslash && !slash) {
        FUZZ_CHECK(folder == "???" && file.str() == path);
    } else {
        const char* separator = backslash ? backslash : slash;
        FUZZ_CHECK(folder.str() == std::string(path.c_str(), separator));
        FUZZ_CHECK(file.str() == std::string(separator + 1));
        FUZZ_CHECK(!MbsChr(file, '\\'));
        if (!backslash) FUZZ_CHECK(!MbsChr(file, '/'));
    }
    return {file.str(), folder.str()};
}

bool Exists(SimHost& host, const CString& path) { return host.GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    const uint8_t flags = data.ConsumeIntegral<uint8_t>();
    host.codePage = flags & 1 ? 932 : 1252;
    const bool process = flags & 2;
    if (flags & 4) host.systemDirectory = TakeText(data, 40);
    if (flags & 8) host.environment["Systemroot"] = TakeText(data, 40);
    if (flags & 16) host.environment["SystemDrive"] = TakeText(data, 8);
    // A 32-bit build on 64-bit Windows: the file system redirects the system directory, Sysnative reaches it.
    if (flags & 32) host.RunUnderWow64();
    const size_t count = data.ConsumeIntegralInRange<size_t>(0, 12);
    std::vector<std::string> names;
    std::vector<uint8_t> exists;
    for (size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
        exists.push_back(data.ConsumeIntegral<uint8_t>());
        names.push_back(TakeText(data, 300));
    }
    const bool singleByte = host.codePage == 1252;

    {
        FuzzInventory inventory;
        inventory.m_list.m_hWnd = host.CreateList();
        inventory.PrepareSystemLocations();
        if (singleByte) {
            FUZZ_CHECK(inventory.m_strSystemDir.str() == LowerWithCapital(host, host.systemDirectory));
            FUZZ_CHECK(inventory.m_strSystemRoot.str() == LowerWithCapital(host, host.environment["Systemroot"]));
            FUZZ_CHECK(inventory.m_strSystemDrive.str() == LowerWithCapital(host, host.environment["SystemDrive"]));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (!(exists[i] & 1)) continue;
            host.AddFile(singleByte      ? Resolved(host, names[i], process, inventory)
                         : exists[i] & 2 ? names[i]
                                         : inventory.m_strSystemDir.str() + "\\" + names[i]);
        }

        CStringArray sorted(names.begin(), names.end());
        CInventory::SortByFileName(sorted);
        std::vector<std::string> order;
        for (const CString& name : sorted)
            order.push_back(name.str());
        FUZZ_CHECK(std::is_permutation(order.begin(), order.end(), names.begin(), names.end()));
        for (size_t i = 1; i < sorted.size(); ++i)
            FUZZ_CHECK(MbsICompare(CheckedSplit(sorted[i - 1].str()).file.c_str(),
                                   CheckedSplit(sorted[i].str()).file.c_str()) <= 0);

        CRowTable reported;
        for (const CString& name : sorted)
            reported.push_back(ReportedRow(name, process));
        inventory.AddRows(std::move(reported));
        const SimHost::List& list = host.ListOf(inventory.m_list);
        FUZZ_CHECK(list.rows.size() == sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            const auto& row = list.rows[i];
            FUZZ_CHECK(row[1] == "???" && row[2] == "???" && row[3] == "???");
            const RowName shown{row[0], row[4]};
            const std::string& name = sorted[i].str();
            RowName received = CheckedSplit(name);
            CapitalizeFirst(host, received.folder);
            if (singleByte) {
                const std::string path = Resolved(host, name, process, inventory);
                const bool found = host.wow64 ? Exists(host, inventory.NativePath(path))
                                              : host.existingPaths.count(SimHost::Fold(path)) > 0;
                FUZZ_CHECK(shown == (found ? SingleByteRowName(host, path) : SingleByteRowName(host, name)));
            } else if (!(shown == received)) {
                // Then the row comes from a resolved path that exists; its folder's first byte was upper-cased.
                const std::string path = shown.folder == "???" ? shown.file : shown.folder + "\\" + shown.file;
                const std::string other = shown.folder + "/" + shown.file;
                FUZZ_CHECK(Exists(host, inventory.NativePath(path)) || Exists(host, inventory.NativePath(other)));
            }
        }
    }
    CheckReleased(host);
    return 0;
}
