#pragma once
// The hashes of one image file, taken in one streamed read: the whole file's SHA-256, SHA-1 and MD5 and its
// Authenticode image hash in SHA-256, SHA-1 and MD5 (the PE image without the checksum field, the certificate
// table's directory entry and the certificate table). Through the system's CNG (bcrypt.dll, bound at run
// time); the file is never held in memory whole.
//
// Which bytes the image hash covers: every byte of the file in file order, except the optional header's
// checksum, the certificate table's directory entry and the certificate table, wherever that table lies. When
// the bytes outside the table are not a multiple of 8, zero bytes up to the next multiple follow them into the
// hash, as Windows hashes a file whose data after the sections has such a length (osslsigncode embeds the same
// digest when it signs such a file). Data after the table is covered like any other byte, a rule that no other
// reader confirms (osslsigncode refuses such a file). A table that would
// begin before the end of its own directory entry is no table: nothing is left out for it. A table reaching
// past the end of the file is left out as far as the file goes. The section table plays no part: sections lie
// in file order, and bytes between or after them are covered like any others. A file whose headers end before
// its checksum field, or that has no MZ and PE signatures or a known optional header magic, is no PE image: it
// gets its file hashes only.

#include "checks/FactTable.h"
#include "framework/String.h"
#include "platform/BCryptApi.h"
#include "platform/WinTypes.h"

#include <atomic>

struct CImageHashes {
    BYTE sha256[32] = {};
    BYTE sha1[20] = {};
    BYTE md5[16] = {};
    BYTE authenticodeSha256[32] = {};
    BYTE authenticodeSha1[20] = {};
    BYTE authenticodeMd5[16] = {}; // lists of known drivers carry it beside the other two
    bool bImage = false;           // the file is a PE image: only then do the Authenticode hashes mean anything
};

// The three CNG algorithms, opened once and read-only afterwards: one hasher may serve several threads at
// once (CNG allows its algorithm handles to be shared; every hash in progress is the caller's own).
class CImageHasher {
public:
    explicit CImageHasher(CBCryptApi& cng);
    CImageHasher(const CImageHasher&) = delete;
    CImageHasher& operator=(const CImageHasher&) = delete;

    // As HashImageFile. With cancel, the hashing gives up (FALSE, "cancelled") once it is set, looking at it
    // after every piece read.
    BOOL Hash(LPCSTR path, CImageHashes& hashes, CString& error, const std::atomic<bool>* cancel = nullptr) const;

    // Bytes read from the file at a time: the only memory that hashing a file takes besides CNG's own.
    static constexpr DWORD kReadSize = 64 * 1024;

private:
    enum { kSha256, kSha1, kMd5, kAlgorithms };
    NTSTATUS OpenStatus() const; // the first failure to open an algorithm; 0 when all are open

    CBCryptApi& m_cng;
    CBCryptAlgorithm m_algorithms[kAlgorithms];
};

// What hashing one file found: its hashes, or why it could not be read.
struct CFileHashes {
    bool bRead = false;
    CImageHashes hashes; // when read
    CString error;       // when not
};

typedef CFactTable<CFileHashes> CHashTable;

// TRUE with every hash of the file at path; FALSE with the reason (a text for the user) when the file cannot
// be read or CNG cannot hash. A file that is no PE image still gets its file hashes (bImage false).
BOOL HashImageFile(CBCryptApi& cng, LPCSTR path, CImageHashes& hashes, CString& error);
