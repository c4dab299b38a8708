// The memory integrity verdict of a driver file: its PE headers read through the host, and the rules applied.

#include "checks/MemoryIntegrity.h"

#include "checks/FileError.h"
#include "platform/Host.h"

#include <algorithm>
#include <cstdio>

namespace {

const uint32_t kMemExecute = 0x20000000; // IMAGE_SCN_MEM_EXECUTE
const uint32_t kMemWrite = 0x80000000;   // IMAGE_SCN_MEM_WRITE
const uint32_t kPageSize = 0x1000;
const uint64_t kDosSize = 64;      // through e_lfanew
const uint64_t kPeHeaderSize = 24; // the signature and the file header
const uint64_t kSectionSize = 40;  // one IMAGE_SECTION_HEADER
const unsigned kIatDirectory = 12; // IMAGE_DIRECTORY_ENTRY_IAT

uint32_t Le16(const BYTE* p) { return p[0] | p[1] << 8; }
uint32_t Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Section {
    CString name; // printable, as the reasons show it
    uint32_t virtualSize, address, rawSize, rawAt, flags;
    // The bytes it spans in memory: its virtual size, or the size of its data where that is 0.
    uint64_t End() const { return uint64_t(address) + (virtualSize ? virtualSize : rawSize); }
    bool Executable() const { return (flags & kMemExecute) != 0; }
};

struct Headers {
    uint32_t sectionAlignment = 0, imageSize = 0;
    uint32_t iatAddress = 0, iatSize = 0; // size 0: no IAT directory
    std::vector<Section> sections;
};

// A section's name as the reasons show it: its printable ASCII bytes, others as \xNN, "#n" when it has none.
CString SectionName(const BYTE* field, size_t index) {
    CString name;
    for (size_t i = 0; i < 8 && field[i]; ++i) {
        char piece[5] = {static_cast<char>(field[i]), 0};
        if (field[i] < 0x20 || field[i] > 0x7E || field[i] == '\\')
            std::snprintf(piece, sizeof piece, "\\x%02X", field[i]);
        name += piece;
    }
    if (name.IsEmpty()) name.Format("#%u", static_cast<unsigned>(index + 1));
    return name;
}

// The fields of the headers that the verdict needs, each read only once the bytes that hold it are known to
// be there; `error` says why they could not be read.
class CHeaderReader {
public:
    CHeaderReader(const BYTE* data, size_t size, uint64_t fileSize)
        : m_data(data), m_size(size), m_fileSize(fileSize) {}

    bool Read(Headers& headers) {
        if (!Need(2, "the DOS header")) return false;
        if (m_data[0] != 'M' || m_data[1] != 'Z') return Fail("no MZ signature: not a PE image");
        if (!Need(kDosSize, "the DOS header")) return false;
        const uint64_t pe = Le32(m_data + 0x3C);
        if (!Need(pe + kPeHeaderSize, "the PE header")) return false;
        if (Le32(m_data + pe) != 0x00004550) return Fail("no PE signature: not a PE image");
        const uint64_t optional = pe + kPeHeaderSize, optionalSize = Le16(m_data + pe + 20);
        if (!Need(optional + 2, "the optional header")) return false;
        const uint32_t magic = Le16(m_data + optional);
        if (magic != 0x10B && magic != 0x20B) {
            m_error.Format("unknown optional header magic 0x%04X", magic);
            return false;
        }
        const bool plus = magic == 0x20B;
        const uint64_t countAt = plus ? 108 : 92; // NumberOfRvaAndSizes, the last field before the directories
        if (optionalSize < countAt + 4) {
            m_error.Format("the optional header is too short (%u bytes)", static_cast<unsigned>(optionalSize));
            return false;
        }
        const uint64_t table = optional + optionalSize, sections = Le16(m_data + pe + 6);
        if (!Need(table, "the optional header") || !Need(table + sections * kSectionSize, "the section table"))
            return false;

        headers.sectionAlignment = Le32(m_data + optional + 32);
        headers.imageSize = Le32(m_data + optional + 56);
        const uint64_t directories =
            std::min<uint64_t>(Le32(m_data + optional + countAt), (optionalSize - countAt - 4) / 8);
        if (directories > kIatDirectory) {
            const BYTE* entry = m_data + optional + countAt + 4 + kIatDirectory * 8;
            headers.iatAddress = Le32(entry);
            headers.iatSize = Le32(entry + 4);
        }
        for (uint64_t i = 0; i < sections; ++i) {
            const BYTE* s = m_data + table + i * kSectionSize;
            headers.sections.push_back(
                {SectionName(s, i), Le32(s + 8), Le32(s + 12), Le32(s + 16), Le32(s + 20), Le32(s + 36)});
        }
        return true;
    }

    const CString& Error() const { return m_error; }

private:
    // Whether the first `end` bytes were read; else why not: the file is shorter, or the headers lie beyond
    // what is read of any file.
    bool Need(uint64_t end, LPCSTR what) {
        if (end <= m_size) return true;
        if (end > m_fileSize)
            m_error.Format("%s ends past the end of the file", what);
        else
            m_error.Format("%s lies beyond the first %u KiB", what,
                           static_cast<unsigned>(kMemoryIntegrityMostRead / 1024));
        return false;
    }
    bool Fail(LPCSTR why) {
        m_error = why;
        return false;
    }

    const BYTE* m_data;
    size_t m_size;
    uint64_t m_fileSize;
    CString m_error;
};

// Why the loader would refuse headers that read well; empty when it would not.
CString Malformed(const Headers& headers, uint64_t fileSize) {
    CString why;
    for (const Section& s : headers.sections)
        if (s.rawSize && uint64_t(s.rawAt) + s.rawSize > fileSize) {
            why.Format("the data of section %s ends past the end of the file", static_cast<LPCSTR>(s.name));
            return why;
        }
    // Two sections overlap when one begins inside the other. In the order of their addresses, the longer first
    // where two begin together, a section that begins inside another begins inside the one before it.
    std::vector<const Section*> byAddress;
    for (const Section& s : headers.sections)
        byAddress.push_back(&s);
    std::stable_sort(byAddress.begin(), byAddress.end(), [](const Section* a, const Section* b) {
        return a->address != b->address ? a->address < b->address : a->End() > b->End();
    });
    for (size_t i = 1; i < byAddress.size(); ++i)
        if (byAddress[i]->address < byAddress[i - 1]->End()) {
            why.Format("sections %s and %s overlap", static_cast<LPCSTR>(byAddress[i - 1]->name),
                       static_cast<LPCSTR>(byAddress[i]->name));
            return why;
        }
    if (headers.iatSize && uint64_t(headers.iatAddress) + headers.iatSize > headers.imageSize)
        why = "the import address table directory points outside the image";
    return why;
}

void Add(std::vector<CMemoryIntegrityReason>& reasons, DWORD code, const CString& text) {
    reasons.push_back({code, text});
}

std::vector<CMemoryIntegrityReason> Reasons(const Headers& headers) {
    std::vector<CMemoryIntegrityReason> reasons;
    CString text;
    for (const Section& s : headers.sections)
        if ((s.flags & kMemWrite) && s.Executable() && s.name != "INIT") {
            text.Format("section %s is writable and executable", static_cast<LPCSTR>(s.name));
            Add(reasons, 0x2003, text);
        }
    if (headers.sectionAlignment == 0 || headers.sectionAlignment % kPageSize) {
        text.Format("section alignment 0x%X is not a multiple of the page size (0x1000)", headers.sectionAlignment);
        Add(reasons, 0x2004, text);
    } else {
        for (const Section& s : headers.sections)
            if (s.address % kPageSize) {
                text.Format("section %s begins at 0x%X, not at a page boundary", static_cast<LPCSTR>(s.name),
                            s.address);
                Add(reasons, 0x2004, text);
            }
    }
    const uint64_t iatEnd = uint64_t(headers.iatAddress) + headers.iatSize;
    for (const Section& s : headers.sections)
        if (headers.iatSize && s.Executable() && headers.iatAddress < s.End() && s.address < iatEnd) {
            text.Format("the import address table lies in executable section %s", static_cast<LPCSTR>(s.name));
            Add(reasons, 0x2005, text);
            break;
        }
    return reasons;
}

CMemoryIntegrityVerdict Unreadable(const CString& why) {
    CMemoryIntegrityVerdict verdict;
    verdict.reasons.push_back({0, why});
    return verdict;
}

// Reads on from the file's current position until `buffer` holds `want` bytes, or as many as the file has
// (at its end, atEnd: it may have shrunk since its size was asked).
BOOL ReadUpTo(Host& host, HANDLE file, std::vector<BYTE>& buffer, size_t& have, size_t want, uint64_t fileSize,
              bool& atEnd) {
    want = static_cast<size_t>(std::min<uint64_t>(want, fileSize));
    buffer.resize(std::max(buffer.size(), want));
    while (have < want) {
        DWORD read = 0;
        if (!host.ReadFile(file, buffer.data() + have, static_cast<DWORD>(want - have), &read)) return FALSE;
        if (read == 0) {
            atEnd = true;
            break;
        }
        have += read;
    }
    return TRUE;
}

} // namespace

size_t MemoryIntegrityHeaderBytes(const BYTE* data, size_t size) {
    uint64_t need = kDosSize;
    if (size >= kDosSize && data[0] == 'M' && data[1] == 'Z') {
        const uint64_t pe = Le32(data + 0x3C);
        need = pe + kPeHeaderSize;
        if (size >= need) need += Le16(data + pe + 20) + Le16(data + pe + 6) * kSectionSize;
    }
    return static_cast<size_t>(std::min<uint64_t>(need, kMemoryIntegrityMostRead));
}

CMemoryIntegrityVerdict JudgeMemoryIntegrity(const BYTE* data, size_t size, uint64_t fileSize) {
    Headers headers;
    CHeaderReader reader(data, size, fileSize);
    if (!reader.Read(headers)) return Unreadable(reader.Error());
    CString malformed = Malformed(headers, fileSize);
    if (!malformed.IsEmpty()) return Unreadable(malformed);
    CMemoryIntegrityVerdict verdict;
    verdict.reasons = Reasons(headers);
    verdict.kind =
        verdict.reasons.empty() ? CMemoryIntegrityVerdict::kCompatible : CMemoryIntegrityVerdict::kIncompatible;
    return verdict;
}

CMemoryIntegrityVerdict CheckMemoryIntegrity(LPCSTR path) {
    Host& host = TheHost();
    HANDLE file = host.OpenFileForReadA(path);
    if (file == INVALID_HANDLE_VALUE) return Unreadable(FileErrorText(host.GetLastError()));
    uint64_t fileSize = 0;
    std::vector<BYTE> buffer;
    size_t have = 0;
    bool atEnd = false;
    BOOL ok = host.GetFileSizeEx(file, fileSize) &&
              ReadUpTo(host, file, buffer, have, kMemoryIntegrityFirstRead, fileSize, atEnd);
    // Each read tells where the next field lies: the PE header, then the end of the section table.
    for (size_t need;
         ok && !atEnd && have < fileSize && (need = MemoryIntegrityHeaderBytes(buffer.data(), have)) > have;)
        ok = ReadUpTo(host, file, buffer, have, need, fileSize, atEnd);
    DWORD error = ok ? ERROR_SUCCESS : host.GetLastError();
    host.CloseHandle(file);
    if (!ok) return Unreadable(FileErrorText(error));
    // The file as read: it may have changed since its size was asked.
    if (atEnd) fileSize = have;
    return JudgeMemoryIntegrity(buffer.data(), have, std::max<uint64_t>(fileSize, have));
}

LPCSTR MemoryIntegrityWord(CMemoryIntegrityVerdict::Kind kind) {
    switch (kind) {
    case CMemoryIntegrityVerdict::kCompatible:
        return "compatible";
    case CMemoryIntegrityVerdict::kIncompatible:
        return "incompatible";
    default:
        return "unreadable";
    }
}

const CRunTimeCase kMemoryIntegrityRunTimeCases[3] = {
    {0x2000, "executable pool allocations"},
    {0x2001, "executable page protections"},
    {0x2002, "executable MDL mappings"},
};

CString MemoryIntegrityCode(DWORD code) {
    CString text;
    text.Format("0x%04lX", static_cast<unsigned long>(code));
    return text;
}

CString MemoryIntegrityReasonsText(const CMemoryIntegrityVerdict& verdict) {
    CString text;
    if (verdict.kind == CMemoryIntegrityVerdict::kCompatible) {
        text = "no reason in the file; not decidable from the file:";
        for (const CRunTimeCase& c : kMemoryIntegrityRunTimeCases)
            text += (&c == kMemoryIntegrityRunTimeCases ? " " : ", ") + MemoryIntegrityCode(c.code) + " " + c.text;
        return text;
    }
    for (const CMemoryIntegrityReason& reason : verdict.reasons) {
        if (!text.IsEmpty()) text += "; ";
        text += reason.code ? MemoryIntegrityCode(reason.code) + " " + reason.text : reason.text;
    }
    return text;
}
