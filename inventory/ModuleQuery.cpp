// The snapshot of the loaded kernel modules: NtQuerySystemInformation, class SystemModuleInformation.

#include "inventory/Inventory.h"

#include "framework/Afx.h"
#include "platform/Host.h"

#include <cstring>

namespace {

const ULONG kSystemModuleInformation = 11;
const ULONG kMaxModuleBuffer = 512000;
const size_t kSlack = 512;
const size_t kNameLength = 256;

// Where the entries and their fields lie: the layout follows the pointer size of the build. An entry holds
// the section handle, the mapped base and the image base (pointers), then the image size, the flags, the
// load order index (16 bits) and further 16-bit fields before the full path name.
struct ModuleLayout {
    unsigned pointerSize;
    size_t firstEntry, entrySize, nameOffset, baseOffset, sizeOffset, loadOrderOffset;
};

ModuleLayout LayoutFor(unsigned pointerSize) {
    return pointerSize == 8 ? ModuleLayout{8, 8, 296, 40, 16, 24, 32} : ModuleLayout{4, 4, 284, 28, 8, 12, 20};
}

template <class T> T ReadAt(const BYTE* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

CImageFacts ReadModuleFacts(const BYTE* entry, const ModuleLayout& layout) {
    CImageFacts facts;
    facts.nLoadOrder = ReadAt<uint16_t>(entry + layout.loadOrderOffset);
    facts.nImageBase = layout.pointerSize == 8 ? ReadAt<uint64_t>(entry + layout.baseOffset)
                                               : ReadAt<uint32_t>(entry + layout.baseOffset);
    facts.nImageSize = ReadAt<ULONG>(entry + layout.sizeOffset);
    return facts;
}

void ShowError(const char* format, int value) {
    CString text;
    text.Format(format, value);
    AfxMessageBox(text, MB_OK);
}

// Appends a row for each entry, with its full path name and facts, of the entries that lie wholly within the reported length, whatever count
// the buffer claims.
void ReadModuleNames(const BYTE* buffer, ULONG length, CRowTable& modules) {
    const ModuleLayout layout = LayoutFor(TheHost().PointerSize());
    ULONG count;
    std::memcpy(&count, buffer, sizeof count);
    for (size_t i = 0; i < count; ++i) {
        size_t entry = layout.firstEntry + layout.entrySize * i;
        if (entry + layout.entrySize > length) break;
        const char* name = reinterpret_cast<const char*>(buffer + entry + layout.nameOffset);
        const void* end = std::memchr(name, '\0', kNameLength);
        const size_t nameLength = end ? static_cast<size_t>(static_cast<const char*>(end) - name) : kNameLength;
        modules.push_back(ReportedRow(CString(name, nameLength), FALSE, ReadModuleFacts(buffer + entry, layout)));
    }
}

} // namespace

BOOL CInventory::QueryModuleNames(CRowTable& modules) {
    ULONG length = 0;
    ULONG scratch = 0;
    m_ntdll.QuerySystemInformation(kSystemModuleInformation, &scratch, 0, &length);
    if (length == 0 || length > kMaxModuleBuffer) {
        ShowError("Error: Function call returns invalid buffer size (%d Bytes)", static_cast<int>(length));
        return FALSE;
    }

    Host& host = TheHost();
    BYTE* buffer = static_cast<BYTE*>(host.Alloc(length + kSlack));
    if (!buffer) {
        ShowError("Error: Failed to allocate memory (%d Bytes)", static_cast<int>(length));
        return FALSE;
    }
    // Zeroed, so that a count that the call did not write reads as no entries.
    std::memset(buffer, 0, length + kSlack);
    const ULONG reported = length; // what the filling call writes back is not trusted
    LONG status = m_ntdll.QuerySystemInformation(kSystemModuleInformation, buffer, length, &length);
    if (status != 0) ShowError("Error: Function returns error code (%d)", static_cast<int>(status));
    else ReadModuleNames(buffer, reported, modules);
    host.Free(buffer);
    return TRUE;
}
