#pragma once
// Whether memory integrity (hypervisor-protected code integrity, HVCI) lets a driver file load, as far as the
// file itself decides it: its PE headers, a few KiB read from the front of the file.
//
// What the headers decide. Driver Verifier's code integrity checking names each case of incompatibility by a
// code ("Code integrity checking", learn.microsoft.com/windows-hardware/drivers/devtest/code-integrity-checking);
// three of them are facts of the file:
//   0x2003  the image contains a section that is both executable and writable;
//   0x2004  the image contains a section that is not page aligned: "Section alignment is a multiple of 0x1000
//           (PAGE_SIZE)" ("Implement memory integrity compatible code",
//           learn.microsoft.com/windows-hardware/drivers/driversecurity/implement-hvci-compatible-code);
//   0x2005  the image's import address table (its IAT directory) lies in an executable section.
// Executable and writable are the section's IMAGE_SCN_MEM_EXECUTE and IMAGE_SCN_MEM_WRITE, which set the
// protection of its pages. One section is exempt from 0x2003: "INIT", which older compilers mark writable and
// executable and which Windows loads with its write permission stripped ("Driver compatibility with Device
// Guard", learn.microsoft.com/windows-hardware/test/hlk/testref/driver-compatibility-with-device-guard).
//
// What they cannot decide. 0x2000 (an executable pool type), 0x2001 (an executable page protection) and 0x2002
// (an executable MDL mapping) are calls the driver makes at run time; so are the other items of the compatible
// code list (dynamic code, modifying executable memory, data files loaded as executable). "Opts in to NX by
// default" means the driver's pool allocations (POOL_NX_OPTIN, ExInitializeDriverRuntime), not a header flag:
// the NX-compatible bit of DllCharacteristics is no criterion. A file without a file-level reason is therefore
// compatible only as far as its file goes, and always said so.
//
// Headers the loader would refuse are no ground for a verdict either way: the file is unreadable, with the
// reason. That is a file that is no PE image or whose headers end past the end of the file, sections that
// overlap in memory or whose data ends past the end of the file, and an IAT directory pointing outside the
// image.

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CMemoryIntegrityReason {
    DWORD code = 0; // Driver Verifier's code (0x2003, 0x2004, 0x2005); 0 for why a file is unreadable
    CString text;
};

struct CMemoryIntegrityVerdict {
    enum Kind { kCompatible, kIncompatible, kUnreadable };
    Kind kind = kUnreadable;
    // Incompatible: every reason the headers give, in the order above (one per section for 0x2003).
    // Unreadable: the one reason. Compatible: none.
    std::vector<CMemoryIntegrityReason> reasons;
};

// The bytes read from the front of a file: enough for the headers of any driver, and the most read.
constexpr size_t kMemoryIntegrityFirstRead = 4096;
constexpr size_t kMemoryIntegrityMostRead = 64 * 1024;

// How many bytes from the front of the file the headers take, as far as the first `size` bytes tell: the end
// of the section table once it is known, else what is needed to learn it. Never more than
// kMemoryIntegrityMostRead.
size_t MemoryIntegrityHeaderBytes(const BYTE* data, size_t size);

// The verdict of a file of fileSize bytes whose first `size` bytes are data.
CMemoryIntegrityVerdict JudgeMemoryIntegrity(const BYTE* data, size_t size, uint64_t fileSize);

// Reads the headers of the file at path (through the host) and judges them; unreadable with the system's
// reason when the file cannot be read.
CMemoryIntegrityVerdict CheckMemoryIntegrity(LPCSTR path);

// "compatible", "incompatible", "unreadable".
LPCSTR MemoryIntegrityWord(CMemoryIntegrityVerdict::Kind kind);

// A run-time case that no file can decide.
struct CRunTimeCase {
    DWORD code;
    LPCSTR text;
};
extern const CRunTimeCase kMemoryIntegrityRunTimeCases[3];

// "0x2003" for a code.
CString MemoryIntegrityCode(DWORD code);
// The reasons in one line, each as "0x2003 section .x is writable and executable" ("; " between them); a
// compatible file's line says what the file does not decide.
CString MemoryIntegrityReasonsText(const CMemoryIntegrityVerdict& verdict);
