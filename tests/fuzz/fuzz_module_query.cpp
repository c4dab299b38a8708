// The kernel module query and the refresh pass over any module buffer, reported size and status, in both
// layouts. The pass must show exactly the message its outcome calls for, one row per entry that lies within
// the reported size, sorted by file name, run the process pass only where the rules say, and free what it took.

#include "tests/fuzz/FuzzCommon.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char kInvalidSize[] = "Error: Function call returns invalid buffer size (%d Bytes)";
const char kNoMemory[] = "Error: Failed to allocate memory (%d Bytes)";
const char kErrorCode[] = "Error: Function returns error code (%d)";
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

std::string Formatted(const char* format, int value) {
    CString text;
    text.Format(format, value);
    return text.str();
}

// The names that the buffer holds: the count at offset 0, the entries that lie wholly within the reported
// length, each name up to its first zero byte and at most 256 bytes.
std::vector<std::string> NamesIn(std::vector<uint8_t> buffer, uint32_t reported, unsigned pointerSize) {
    const size_t first = pointerSize == 8 ? 8 : 4, entrySize = pointerSize == 8 ? 296 : 284,
                 nameOffset = pointerSize == 8 ? 40 : 28;
    buffer.resize(std::max<size_t>(buffer.size(), reported) + 4, 0);
    uint32_t count;
    std::memcpy(&count, buffer.data(), 4);
    std::vector<std::string> names;
    for (size_t i = 0; i < count && first + entrySize * (i + 1) <= reported; ++i) {
        const char* name = reinterpret_cast<const char*>(&buffer[first + entrySize * i + nameOffset]);
        names.emplace_back(name, strnlen(name, 256));
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    const uint8_t flags = data.ConsumeIntegral<uint8_t>();
    host.pointerSize = flags & 1 ? 8 : 4;
    const bool includeProcesses = flags & 2;
    if (flags & 4) host.platformId = VER_PLATFORM_WIN32_WINDOWS;
    if (flags & 8) host.probeLength = data.ConsumeIntegral<uint32_t>();
    if (flags & 16) host.fillStatus = data.ConsumeIntegral<int32_t>();
    if (flags & 32) host.failAllocFrom = data.ConsumeIntegral<uint32_t>();
    if (flags & 64) host.missing.insert(flags & 128 ? "ntdll.dll" : "ntdll.dll!NtQuerySystemInformation");
    host.moduleBuffer = data.ConsumeRemainingBytes<uint8_t>();
    // An accepted size far beyond the buffer only adds empty entries, thousands of rows that slow the run and
    // show nothing new: such sizes are brought near the buffer's. The limits themselves stay exact.
    const uint32_t bufferSize = static_cast<uint32_t>(host.moduleBuffer.size());
    if (host.probeLength && *host.probeLength < 512000 && *host.probeLength > bufferSize + 4096)
        host.probeLength = bufferSize + *host.probeLength % 4096;
    host.processes = {{4, "", false}}; // one process that cannot be opened: a row "System" when the pass runs

    // What the rules make of these answers.
    std::vector<std::string> messages, names;
    if (host.platformId != VER_PLATFORM_WIN32_NT)
        messages.push_back("Error: You will at least need an NT based system!");
    const bool bound = !(flags & 64);
    const uint32_t length = bound ? host.probeLength.value_or(static_cast<uint32_t>(host.moduleBuffer.size())) : 0;
    bool processPass = true;
    std::vector<ULONG> queries;
    if (bound) queries.push_back(0);
    if (length == 0 || length > 512000) {
        messages.push_back(Formatted(kInvalidSize, static_cast<int>(length)));
        processPass = false;
    } else if (length + 512 >= host.failAllocFrom) {
        messages.push_back(Formatted(kNoMemory, static_cast<int>(length)));
        processPass = false;
    } else {
        queries.push_back(length);
        if (length < host.moduleBuffer.size())
            messages.push_back(Formatted(kErrorCode, kStatusInfoLengthMismatch));
        else if (host.fillStatus != 0)
            messages.push_back(Formatted(kErrorCode, host.fillStatus));
        else
            names = NamesIn(host.moduleBuffer, length, host.pointerSize);
    }
    // No file exists here, so every row shows its name as received, and no version resource.
    std::vector<RowName> expected;
    for (const std::string& name : names)
        expected.push_back(SingleByteRowName(host, name));
    std::sort(expected.begin(), expected.end());

    {
        FuzzInventory inventory;
        inventory.checkBox = includeProcesses;
        inventory.m_list.m_hWnd = host.CreateList();
        inventory.PrepareSystemLocations();
        // Twice: the second pass starts from an empty list and finds the same.
        for (int pass = 0; pass < 2; ++pass) {
            host.messages.clear();
            host.libraryLoads.clear();
            host.ntQueryLengths.clear();
            inventory.RefreshList();

            std::vector<std::string> shown;
            for (const auto& m : host.messages) {
                shown.push_back(m.text);
                FUZZ_CHECK(m.caption == "Kernlist");
            }
            FUZZ_CHECK(shown == messages);
            FUZZ_CHECK(host.ntQueryLengths == queries);

            const SimHost::List& list = host.ListOf(inventory.m_list);
            FUZZ_CHECK(list.columns[0] == (includeProcesses ? "Driver / Process" : "Driver"));
            const size_t processRows = includeProcesses && processPass ? 1 : 0;
            FUZZ_CHECK(list.rows.size() == expected.size() + processRows);
            FUZZ_CHECK(SortedRowNames(list, 0, expected.size()) == expected);
            const std::vector<RowName> system(processRows, RowName{"System", "???"});
            FUZZ_CHECK(SortedRowNames(list, expected.size(), list.rows.size()) == system);
        }
    }
    CheckReleased(host);
    return 0;
}
