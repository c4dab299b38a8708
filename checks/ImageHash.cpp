// One streamed read of an image file into its file hashes and its Authenticode image hashes.

#include "checks/ImageHash.h"

#include "checks/FileError.h"
#include "platform/BCryptApi.h"
#include "platform/Host.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

uint32_t Le16(const BYTE* p) { return p[0] | p[1] << 8; }
uint32_t Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Which bytes of a file the image hash covers (the rule is in ImageHash.h), learnt from the headers as they
// stream past. Every field that places a left-out range lies before that range, so each byte is decided
// when it arrives and nothing has to be kept back: the headers' few fields are copied, the rest only passes.
class CImageLayout {
public:
    // Hands the covered runs of the next n bytes of the file to cover(data, size), in file order.
    template <class Cover> void Feed(const BYTE* data, size_t n, Cover cover) {
        while (n) {
            size_t run = static_cast<size_t>(std::min<uint64_t>(n, NextBoundary() - m_pos));
            Capture(data, run);
            if (Covered(m_pos)) cover(data, run);
            m_pos += run, data += run, n -= run;
            while (m_stage < kLaidOut && m_pos >= StageEnd())
                Learn();
        }
    }

    bool IsImage() const { return m_stage == kLaidOut; }

    // The zero bytes that Windows hashes after the file's last byte: the bytes outside the certificate table,
    // taken up to the next multiple of 8 (the table itself always begins at one).
    size_t Padding() const {
        uint64_t table = m_certAt == kNone || m_certAt >= m_pos ? 0 : std::min(m_certEnd, m_pos) - m_certAt;
        return static_cast<size_t>((8 - (m_pos - table) % 8) % 8);
    }

private:
    // What the next header field to arrive decides.
    enum Stage { kDosHeader, kPeHeader, kDirectoryCount, kCertificateEntry, kLaidOut, kNoImage };
    static constexpr uint64_t kNone = UINT64_MAX;
    static constexpr size_t kDosSize = 64;             // up to and with e_lfanew
    static constexpr size_t kPeSize = 24 + 144 + 8;    // signature, file header, optional header to the entry's end
    static constexpr size_t kChecksumOffset = 24 + 64; // from the PE signature, in both optional header forms
    static constexpr size_t kEntrySize = 8;
    static constexpr unsigned kCertificateDirectory = 4;

    // The first offset at which the current stage has its field.
    uint64_t StageEnd() const {
        switch (m_stage) {
        case kDosHeader:
            return kDosSize;
        case kPeHeader:
            return m_peAt + 26; // through the optional header's magic
        case kDirectoryCount:
            return m_peAt + m_entryOffset; // the directory count and the optional header's size lie before
        case kCertificateEntry:
            return m_peAt + m_entryOffset + kEntrySize;
        default:
            return kNone;
        }
    }

    uint64_t NextBoundary() const {
        uint64_t next = kNone;
        const uint64_t edges[] = {
            StageEnd(), m_checksumAt, After(m_checksumAt, 4), m_entryAt, After(m_entryAt, kEntrySize),
            m_certAt,   m_certEnd};
        for (uint64_t edge : edges)
            if (edge > m_pos) next = std::min(next, edge);
        return next;
    }

    bool Covered(uint64_t pos) const {
        return !Within(pos, m_checksumAt, 4) && !Within(pos, m_entryAt, kEntrySize) &&
               !(m_certAt != kNone && pos >= m_certAt && pos < m_certEnd);
    }
    static uint64_t After(uint64_t start, uint64_t size) { return start == kNone ? kNone : start + size; }
    static bool Within(uint64_t pos, uint64_t start, uint64_t size) {
        return start != kNone && pos >= start && pos < start + size;
    }

    // Copies the bytes of the run at m_pos that belong to the DOS header or the PE headers.
    void Capture(const BYTE* data, size_t run) {
        CopyInto(data, run, 0, m_dos, kDosSize);
        if (m_stage != kDosHeader && m_stage != kNoImage) CopyInto(data, run, m_peAt, m_pe, kPeSize);
    }
    void CopyInto(const BYTE* data, size_t run, uint64_t at, BYTE* field, size_t size) const {
        uint64_t from = std::max(m_pos, at), to = std::min<uint64_t>(m_pos + run, at + size);
        if (from < to) std::copy(data + (from - m_pos), data + (to - m_pos), field + (from - at));
    }

    void Learn() {
        switch (m_stage) {
        case kDosHeader:
            LearnPeOffset();
            break;
        case kPeHeader:
            LearnOptionalHeaderForm();
            break;
        case kDirectoryCount:
            LearnWhetherEntryExists();
            break;
        case kCertificateEntry:
            LearnCertificateTable();
            break;
        default:
            break;
        }
    }

    void LearnPeOffset() {
        if (m_dos[0] != 'M' || m_dos[1] != 'Z') return NoImage();
        m_peAt = Le32(m_dos + 0x3C);
        // PE headers that begin inside the DOS header: their first bytes went by before their place was known.
        if (m_peAt < kDosSize) std::copy(m_dos + m_peAt, m_dos + kDosSize, m_pe);
        m_stage = kPeHeader;
    }

    void LearnOptionalHeaderForm() {
        if (Le32(m_pe) != 0x00004550) return NoImage(); // "PE\0\0"
        uint32_t magic = Le16(m_pe + 24);
        if (magic != 0x10B && magic != 0x20B) return NoImage();
        bool pe32Plus = magic == 0x20B;
        m_checksumAt = m_peAt + kChecksumOffset;
        m_countOffset = 24 + (pe32Plus ? 108 : 92);
        m_entryOffset = 24 + (pe32Plus ? 112 : 96) + kCertificateDirectory * kEntrySize;
        m_stage = kDirectoryCount;
    }

    // An optional header with four directories or fewer, or too short to hold the fifth, has no entry:
    // nothing but the checksum is left out.
    void LearnWhetherEntryExists() {
        uint32_t optionalHeaderSize = Le16(m_pe + 20), directories = Le32(m_pe + m_countOffset);
        bool hasEntry = directories > kCertificateDirectory && optionalHeaderSize >= m_entryOffset - 24 + kEntrySize;
        if (!hasEntry) {
            m_stage = kLaidOut;
            return;
        }
        m_entryAt = m_peAt + m_entryOffset;
        m_stage = kCertificateEntry;
    }

    void LearnCertificateTable() {
        uint64_t offset = Le32(m_pe + m_entryOffset), size = Le32(m_pe + m_entryOffset + 4);
        if (size && offset >= m_entryAt + kEntrySize) m_certAt = offset, m_certEnd = offset + size;
        m_stage = kLaidOut;
    }

    void NoImage() {
        m_stage = kNoImage;
        m_checksumAt = m_entryAt = m_certAt = m_certEnd = kNone;
    }

    Stage m_stage = kDosHeader;
    uint64_t m_pos = 0;
    BYTE m_dos[kDosSize] = {};
    BYTE m_pe[kPeSize] = {};
    uint64_t m_peAt = 0;
    size_t m_countOffset = 0, m_entryOffset = 0; // from the PE signature
    uint64_t m_checksumAt = kNone, m_entryAt = kNone, m_certAt = kNone, m_certEnd = kNone;
};

// Keeps the first failure of a series of CNG calls.
void Note(NTSTATUS& first, NTSTATUS status) {
    if (first == kStatusSuccess) first = status;
}

BOOL CngFailure(NTSTATUS status, CString& error) {
    error.Format("CNG cannot hash (status 0x%08X)", static_cast<unsigned>(status));
    return FALSE;
}

BOOL ReadFailure(DWORD osError, CString& error) {
    error = FileErrorText(osError);
    return FALSE;
}

} // namespace

CImageHasher::CImageHasher(CBCryptApi& cng)
    : m_cng(cng), m_algorithms{CBCryptAlgorithm(cng, BCRYPT_SHA256_ALGORITHM),
                               CBCryptAlgorithm(cng, BCRYPT_SHA1_ALGORITHM),
                               CBCryptAlgorithm(cng, BCRYPT_MD5_ALGORITHM)} {}

NTSTATUS CImageHasher::OpenStatus() const {
    NTSTATUS first = kStatusSuccess;
    for (const CBCryptAlgorithm& algorithm : m_algorithms)
        Note(first, algorithm.Status());
    return first;
}

BOOL CImageHasher::Hash(LPCSTR path, CImageHashes& hashes, CString& error, const std::atomic<bool>* cancel) const {
    hashes = CImageHashes();
    if (NTSTATUS open = OpenStatus()) return CngFailure(open, error);
    CBCryptHash file[kAlgorithms] = {CBCryptHash(m_cng), CBCryptHash(m_cng), CBCryptHash(m_cng)};
    CBCryptHash image[kAlgorithms] = {CBCryptHash(m_cng), CBCryptHash(m_cng), CBCryptHash(m_cng)};
    NTSTATUS status = kStatusSuccess;
    for (int i = 0; i < kAlgorithms; ++i) {
        Note(status, file[i].Begin(m_algorithms[i]));
        Note(status, image[i].Begin(m_algorithms[i]));
    }
    if (status != kStatusSuccess) return CngFailure(status, error);

    Host& host = TheHost();
    HANDLE handle = host.OpenFileForReadA(path);
    if (handle == INVALID_HANDLE_VALUE) return ReadFailure(host.GetLastError(), error);
    std::vector<BYTE> buffer(kReadSize);
    CImageLayout layout;
    DWORD read = 0;
    BOOL ok = TRUE;
    bool cancelled = false;
    while (!(cancelled = cancel && *cancel) && (ok = host.ReadFile(handle, buffer.data(), kReadSize, &read)) && read) {
        for (CBCryptHash& run : file)
            Note(status, run.Add(buffer.data(), read));
        layout.Feed(buffer.data(), read, [&](const BYTE* data, size_t size) {
            for (CBCryptHash& run : image)
                Note(status, run.Add(data, size));
        });
    }
    DWORD readError = ok ? ERROR_SUCCESS : host.GetLastError();
    host.CloseHandle(handle);
    if (cancelled) {
        error = "cancelled";
        return FALSE;
    }
    if (!ok) return ReadFailure(readError, error);

    Note(status, file[kSha256].Finish(hashes.sha256, sizeof hashes.sha256));
    Note(status, file[kSha1].Finish(hashes.sha1, sizeof hashes.sha1));
    Note(status, file[kMd5].Finish(hashes.md5, sizeof hashes.md5));
    if (layout.IsImage()) {
        static const BYTE kZeros[8] = {};
        if (size_t padding = layout.Padding())
            for (CBCryptHash& run : image)
                Note(status, run.Add(kZeros, padding));
        Note(status, image[kSha256].Finish(hashes.authenticodeSha256, sizeof hashes.authenticodeSha256));
        Note(status, image[kSha1].Finish(hashes.authenticodeSha1, sizeof hashes.authenticodeSha1));
        Note(status, image[kMd5].Finish(hashes.authenticodeMd5, sizeof hashes.authenticodeMd5));
    }
    if (status != kStatusSuccess) {
        hashes = CImageHashes();
        return CngFailure(status, error);
    }
    hashes.bImage = layout.IsImage();
    return TRUE;
}

BOOL HashImageFile(CBCryptApi& cng, LPCSTR path, CImageHashes& hashes, CString& error) {
    return CImageHasher(cng).Hash(path, hashes, error);
}
