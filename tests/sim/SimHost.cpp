/*
 * Simulates the Windows calls that the program makes, answering from plain data that a test sets
 * on a SimHost. Constructing a host installs it through SetHost and makes it the current one,
 * which the free functions find through SimHost::Current. DLL functions are reached as on the real
 * system: LoadSystemLibrary gives a made-up module handle, GetProcAddress finds the function in a
 * table, and that function reads the host's data and often records what it was asked. Files,
 * processes, list controls, registry and clipboard are methods of the host itself. Many handles
 * and buffers are counted as they are given out and released, so that a test can notice one left
 * open.
 */
#include "tests/sim/SimHost.h"

#include "platform/BCryptApi.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#ifndef _WIN32
#include <cerrno>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>
#endif

namespace {

// The simulated DLL functions have the system's signatures and so no object to work on; they reach
// the host through this pointer. The constructor sets it and the destructor clears it.
SimHost* g_current = nullptr;

// With the top bit set these are negative as LONG, as failing NTSTATUS values are.
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
const LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
const DWORD kErrorResourceTypeNotFound = 1813;
const DWORD kErrorInvalidHandle = 6;

// The position in this table is the library's identity: LibraryHandle makes the handle from the
// index, and GetProcAddress walks the table to find it again. Names must be lower-case, because
// LoadSystemLibrary compares them with a folded name, and kExports must spell them the same way.
const char* const kLibraries[] = {"ntdll.dll",    "psapi.dll",    "wtsapi32.dll", "version.dll",
                                  "wintrust.dll", "crypt32.dll",  "bcrypt.dll",   "shell32.dll",
                                  "ole32.dll",    "advapi32.dll", "setupapi.dll"};

// No memory lies behind these handles; they are only compared or turned back into an index. Each
// kind has its own range: list 2 is 0x10002 and its header 0x20002, which lets one index serve
// both.
HMODULE LibraryHandle(size_t index) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7000 + index)); }
HWND ListHandle(size_t index) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000 + index)); }
HWND HeaderHandle(size_t index) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x20000 + index)); }
HMODULE MainModule() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000)); }

// ---- ntdll.dll ----

// SystemCodeIntegrityInformation: the caller names the record's size in its first field, as the system wants.
LONG SimCodeIntegrity(SimHost& host, void* buffer, ULONG length, ULONG* returnLength) {
    // Without a value set by the test, the information class is unknown, as on a system that does
    // not have it.
    if (!host.codeIntegrityOptions) return kStatusInvalidInfoClass;
    ULONG record[2];
    // The length must match exactly; a larger buffer is refused too.
    if (length != sizeof record) return kStatusInfoLengthMismatch;
    // Copied in and out with memcpy, as the caller's untyped buffer need not be aligned. Only
    // record[1] changes, so the size that the caller wrote comes back unchanged.
    std::memcpy(record, buffer, sizeof record);
    if (record[0] != sizeof record) return kStatusInfoLengthMismatch;
    record[1] = *host.codeIntegrityOptions;
    std::memcpy(buffer, record, sizeof record);
    if (returnLength) *returnLength = sizeof record;
    return 0;
}

// Serves the usual pair of calls: one with too small a length, which learns the size needed, then
// one with a buffer that is filled.
LONG WINAPI SimNtQuerySystemInformation(ULONG infoClass, void* buffer, ULONG length, ULONG* returnLength) {
    SimHost& host = SimHost::Current();
    // Recorded before any check, so that failing attempts and probes count too.
    host.ntQueryLengths.push_back(length);
    if (infoClass == 103) return SimCodeIntegrity(host, buffer, length, returnLength);
    if (infoClass != 11) return kStatusInvalidInfoClass;
    ULONG size = static_cast<ULONG>(host.moduleBuffer.size());
    // A length of 0 is a probe even when moduleBuffer is empty, which the second comparison alone
    // would let pass as a success.
    if (length == 0 || length < size) {
        // probeLength makes the probe state another size than the true one, as happens when
        // modules come and go between the two calls. If it is too small, the second call ends here
        // again.
        if (returnLength) *returnLength = host.probeLength.value_or(size);
        return kStatusInfoLengthMismatch;
    }
    // Fails only the call whose buffer is large enough. Neither the buffer nor returnLength is
    // written then.
    if (host.fillStatus != 0) return host.fillStatus;
    // An empty vector may have a null data pointer, which memcpy must not be given even for no
    // bytes.
    if (size) std::memcpy(buffer, host.moduleBuffer.data(), size);
    if (returnLength) *returnLength = size;
    return 0;
}

// ---- psapi.dll ----

const SimHost::Process* ProcessOf(HANDLE process);

// Reports the bytes written, not the bytes needed. With 300 processes and a buffer of 1024 bytes,
// 256 ids and the figure 1024 come back, so a full buffer is the caller's only sign to try again
// with a larger one.
BOOL WINAPI SimEnumProcesses(DWORD* ids, DWORD size, DWORD* written) {
    SimHost& host = SimHost::Current();
    if (host.enumProcessesFails) {
        host.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    size_t count = std::min<size_t>(host.processes.size(), size / sizeof(DWORD));
    // Only these ids are written. enumProcessesBytes changes just the byte count reported after
    // them.
    for (size_t i = 0; i < count; ++i) ids[i] = host.processes[i].pid;
    *written = host.enumProcessesBytes.value_or(static_cast<DWORD>(count * sizeof(DWORD)));
    return TRUE;
}

BOOL WINAPI SimEnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed) {
    SimHost& host = SimHost::Current();
    // The size of each attempt is kept, failing ones included.
    host.enumProcessModulesSizes.push_back(size);
    const SimHost::Process* p = ProcessOf(process);
    if (!p || !p->modulesReadable) {
        // A handle that names no process gives another error than a process whose modules may not
        // be read.
        host.lastError = p ? ERROR_ACCESS_DENIED : kErrorInvalidHandle;
        return FALSE;
    }
    if (host.wow64 && p->is64Bit) { // a 32-bit caller cannot read a 64-bit process's loader data
        host.lastError = ERROR_PARTIAL_COPY;
        return FALSE;
    }
    // A buffer too small for one handle is left alone, yet the call succeeds and needed says how
    // much was wanted.
    if (size >= sizeof(HMODULE)) modules[0] = MainModule();
    *needed = sizeof(HMODULE);
    return TRUE;
}

// A name cut to the buffer ends with a zero byte, as documented; some systems fill the whole buffer
// instead and leave the zero out (terminatesWhenCut false).
DWORD CopyName(const std::string& name, LPSTR buffer, DWORD size, bool terminatesWhenCut = true) {
    // Must come first: size - 1 below would wrap round for a size of 0.
    if (size == 0) return 0;
    // "notepad.exe" in a buffer of 8 becomes "notepad" with a zero and 7 is returned. With
    // terminatesWhenCut false it becomes "notepad." without a zero and 8 is returned, so the
    // caller may not read the buffer as a string.
    size_t length = std::min<size_t>(name.size(), terminatesWhenCut ? size - 1 : size);
    std::memcpy(buffer, name.data(), length);
    // The zero is written wherever there is room for it, so a name shorter than the buffer ends
    // with one in either mode.
    if (length < size) buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

// The module argument is ignored: the path is the process's own, whichever module is asked about.
DWORD WINAPI SimGetModuleFileNameExA(HANDLE process, HMODULE, LPSTR name, DWORD size) {
    const SimHost::Process* p = ProcessOf(process);
    if (!p) {
        SimHost::Current().lastError = kErrorInvalidHandle;
        return 0;
    }
    return CopyName(p->path, name, size, p->terminatesWhenCut);
}

DWORD WINAPI SimGetModuleBaseNameA(HANDLE process, HMODULE, LPSTR name, DWORD size) {
    const SimHost::Process* p = ProcessOf(process);
    if (!p) return 0;
    // "C:\WINDOWS\notepad.exe" gives "notepad.exe"; a path without a backslash is returned whole.
    size_t slash = p->path.find_last_of('\\');
    return CopyName(slash == std::string::npos ? p->path : p->path.substr(slash + 1), name, size);
}

// ---- wtsapi32.dll ----

BOOL WINAPI SimWTSEnumerateProcessesA(HANDLE, DWORD, DWORD, WTS_PROCESS_INFOA** list, DWORD* count);
// Defined further down, after the host's methods, but named in kExports before that.
void WINAPI SimWTSFreeMemory(void* memory);
// Gives several wtsapi32.dll names in kExports an address. It has no parameters, so it is there to
// be found and not to be called with those functions' arguments.
BOOL WINAPI SimUnused() { return FALSE; }

// ---- version.dll ----

// The buffers that GetFileVersionInfoA filled, with their sizes: VerQueryValueA reads no byte outside them,
// whatever the counts and lengths inside say.
std::map<const void*, size_t> g_versionBuffers;

// Appended to a string's key to keep its wide form beside the narrow one in the same blob.
const char kWideKey[] = "\x01W";

// Turns a test's description of version data into the blob that the program receives. It is built
// anew for the size query and again for the data, so the two agree as long as the entry and the
// code page stay the same between them.
std::string Serialize(const SimHost::Version& version) {
    // A blob given outright replaces everything else, which allows data that VersionBlob would not
    // produce.
    if (version.blob) return *version.blob;
    std::vector<std::pair<std::string, std::string>> entries;
    // fixedLength can cut the record short but not read past its end, thanks to the minimum.
    if (version.fixed)
        entries.emplace_back("\\", std::string(reinterpret_cast<const char*>(&*version.fixed),
                                                      std::min(version.fixedLength, sizeof *version.fixed)));
    if (version.translations)
        entries.emplace_back("\\VarFileInfo\\Translation",
                             std::string(reinterpret_cast<const char*>(version.translations->data()),
                                         version.translations->size() * sizeof(uint32_t)));
    // The zero belongs to the value, because a string's length is reported with it.
    for (const auto& s : version.strings) entries.emplace_back("\\StringFileInfo\\" + s.first, s.second + '\0');
    // The same strings as VerQueryValueW finds them: UTF-16 (WCHAR) of the simulated code page, under keys that
    // VerQueryValueA never asks for.
    for (const auto& s : version.strings) {
        // The wide form depends on the code page of the current host; its zero belongs to the
        // value as well.
        std::wstring wide = SimHost::Current().AnsiToWide(s.second.c_str()) + L'\0';
        entries.emplace_back("\\StringFileInfo\\" + s.first + kWideKey,
                             std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(WCHAR)));
    }
    return SimHost::VersionBlob(entries);
}

// The path is folded and redirected before the lookup, so under WOW64 a path in System32 finds the
// version data kept for SysWOW64.
const SimHost::Version* VersionOf(LPCSTR path) {
    SimHost& host = SimHost::Current();
    auto it = host.versions.find(host.Redirect(path));
    return it == host.versions.end() ? nullptr : &it->second;
}

DWORD WINAPI SimGetFileVersionInfoSizeA(LPCSTR path, DWORD* handle) {
    SimHost& host = SimHost::Current();
    // Keeps the path as the program gave it, before redirection.
    host.versionSizeQueries.push_back(path);
    if (handle) *handle = 0;
    const SimHost::Version* version = VersionOf(path);
    // A file that is absent and one without version data look the same here: no entry, error 1813
    // and size 0.
    if (!version) {
        host.lastError = kErrorResourceTypeNotFound;
        return 0;
    }
    return static_cast<DWORD>(Serialize(*version).size());
}

BOOL WINAPI SimGetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, void* data) {
    const SimHost::Version* version = VersionOf(path);
    // getInfoFails lets the size query succeed and only this second step fail.
    if (!version || version->getInfoFails) return FALSE;
    std::string blob = Serialize(*version);
    // A buffer smaller than the blob gets the first part of it and the call still succeeds.
    size_t copied = std::min<size_t>(size, blob.size());
    std::memcpy(data, blob.data(), copied);
    // Keyed by address and set anew at each fill, so a heap block used again does not keep the
    // size of its former contents. The size is what was copied, so a cut blob is searched only up
    // to the cut.
    g_versionBuffers[data] = copied;
    return TRUE;
}

// As the real one: the pointer into the buffer and the value's length (a string's in characters, its zero
// included; the others' in bytes) when the sub-block exists; else FALSE, a length of 0 and the pointer
// left alone.
BOOL FindVersionValue(const void* data, const std::string& subBlock, void** value, UINT* length) {
    // Cleared before anything can fail, so each failing path below leaves a length of 0.
    if (length) *length = 0;
    auto buffer = g_versionBuffers.find(data);
    // A buffer that SimGetFileVersionInfoA did not fill, such as a copy of one, has no known size,
    // so nothing is found in it.
    if (buffer == g_versionBuffers.end()) return FALSE;
    const char* const begin = static_cast<const char*>(data);
    const char* const end = begin + buffer->second;
    const char* p = begin;
    // Reading goes through this helper and skip, which check the room left before they move p.
    // memcpy is needed because the caller's buffer need not be aligned.
    auto get32 = [&](uint32_t& v) {
        if (end - p < 4) return false;
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    };
    // Steps over n bytes and their padding to 4; false when they do not lie within the buffer.
    auto skip = [&](uint32_t n) {
        // A length of 6 takes 8 bytes and one of 8 stays 8. The sum is made in 64 bits, since a
        // length near the top of 32 bits would wrap round to a small one.
        uint64_t padded = uint64_t(n) + (4 - n % 4) % 4;
        if (uint64_t(end - p) < n) return false;
        // Padding missing at the very end is allowed: p then stops at end and not behind it.
        p += std::min<uint64_t>(padded, uint64_t(end - p));
        return true;
    };
    uint32_t count = 0;
    if (!get32(count)) return FALSE;
    // A count larger than the entries present does no harm, as the first read beyond the buffer
    // ends the search.
    for (; count > 0; --count) {
        uint32_t keyLength = 0, valueLength = 0;
        if (!get32(keyLength)) return FALSE;
        // Points into the buffer and has no zero at its end; keyLength alone bounds it.
        const char* key = p;
        if (!skip(keyLength) || !get32(valueLength)) return FALSE;
        const char* valueAt = p;
        if (!skip(valueLength)) return FALSE;
        // Case does not matter, and of two equal keys the first wins. The value handed out lies in
        // the caller's own buffer, so it lives only as long as that does.
        if (SimHost::Fold(std::string(key, keyLength)) == SimHost::Fold(subBlock)) {
            *value = const_cast<char*>(valueAt);
            if (length) *length = valueLength;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI SimVerQueryValueA(const void* data, LPCSTR subBlock, void** value, UINT* length) {
    SimHost::Current().versionValueQueries.push_back(subBlock);
    return FindVersionValue(data, subBlock, value, length);
}

// A string's length in WCHARs, its zero included. Only the strings have a wide form here.
BOOL WINAPI SimVerQueryValueW(const void* data, LPCWSTR subBlock, void** value, UINT* length) {
    std::string narrow;
    // Keys are kept as narrow text. A character beyond ASCII becomes '?', which is enough for the
    // ASCII keys used here.
    for (const WCHAR* c = subBlock; *c; ++c)
        narrow += static_cast<char>(*c < 0x80 ? *c : '?');
    SimHost::Current().versionWideQueries.push_back(narrow);
    // With the suffix, a wide query cannot return narrow bytes. The root block and the
    // translations have no suffixed key, so asking for them here fails.
    if (!FindVersionValue(data, narrow + kWideKey, value, length)) return FALSE;
    // From bytes to characters: where WCHAR has two bytes, "AB" and its zero are 6 bytes and give
    // 3.
    if (length) *length /= sizeof(WCHAR);
    return TRUE;
}

// ---- wintrust.dll, crypt32.dll ----

typedef std::lock_guard<std::recursive_mutex> Lock;

// The state of a verification: what the helpers hand out, all pointing into it. The signer's chain context is the
// state itself; its certificates are the chain that the verification built (one without an encoding, a name
// alone, where it built none).
struct TrustState {
    // pasCertChain points into certs, and pChainContext leads back to the whole state.
    CRYPT_PROVIDER_SGNR signer;
    std::vector<std::string> ders;          // leaf first
    std::vector<CERT_CONTEXT> contexts;     // one per certificate, into ders; never resized once made
    std::vector<CRYPT_PROVIDER_CERT> certs; // one per context
    SimHost::Signature signature;           // what the file's entry said
};
// A list, because pointers to its elements are handed out and must stay valid while other
// verifications come and go.
std::list<TrustState> g_trustStates;

// The state whose chain context or certificate this is.
const TrustState& StateOf(const void* chainOrCert) {
    // Works by address alone: a chain context equals the state's address, and a certificate lies
    // within the range of the state's contexts. The callers hold the host's mutex for as long as
    // they use the result.
    for (const TrustState& state : g_trustStates)
        if (&state == chainOrCert || (!state.contexts.empty() && chainOrCert >= &state.contexts.front() &&
                                      chainOrCert <= &state.contexts.back()))
            return state;
    // A null or unknown pointer gets this empty state, so callers find an empty signer name and no
    // usages instead of having to test for null.
    static const TrustState none{};
    return none;
}

// Gives the state the chain that its verification built.
void BuildChain(TrustState& state, std::vector<std::string> ders) {
    // Where no chain was built, one empty certificate takes its place, so that entry 0 of the
    // chain exists with a null encoding of length 0.
    state.ders = ders.empty() ? std::vector<std::string>{""} : std::move(ders);
    // Both vectors get their final size before an address in them is taken. Growing them
    // afterwards would leave pCert and pasCertChain pointing at freed memory.
    state.contexts.assign(state.ders.size(), CERT_CONTEXT{});
    state.certs.assign(state.ders.size(), CRYPT_PROVIDER_CERT{});
    for (size_t i = 0; i < state.ders.size(); ++i) {
        state.contexts[i].dwCertEncodingType = X509_ASN_ENCODING;
        state.contexts[i].pbCertEncoded = state.ders[i].empty() ? nullptr : reinterpret_cast<BYTE*>(&state.ders[i][0]);
        state.contexts[i].cbCertEncoded = static_cast<DWORD>(state.ders[i].size());
        state.certs[i].cbStruct = sizeof(CRYPT_PROVIDER_CERT);
        state.certs[i].pCert = &state.contexts[i];
    }
    state.signer.csCertChain = static_cast<DWORD>(state.certs.size());
    state.signer.pasCertChain = state.certs.data();
}

// Keeps the low byte of each character, which suits ASCII paths and tags; a null pointer gives an
// empty string.
std::string Narrow(LPCWSTR text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// The catalog admin contexts: one handle per algorithm.
const uintptr_t kSha1Admin = 0xCA7, kSha256Admin = 0xCA8;

// An unknown or null context gives an empty name, which the catalog functions below treat as
// SHA-1, since they test for "SHA256" only.
std::string CatalogAlgorithmOf(HCATADMIN admin) {
    uintptr_t value = reinterpret_cast<uintptr_t>(admin);
    return value == kSha1Admin ? "SHA1" : value == kSha256Admin ? "SHA256" : "";
}

// Upper-case pairs, "0AFF" for the bytes 0A and FF. Member tags are compared with this text
// character by character, so a lower-case tag is not found.
std::string Hex(const std::vector<BYTE>& bytes) {
    std::string text;
    char digits[3];
    for (BYTE b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// A member is found when it is named by a hash that its catalog lists, with the context of that hash's algorithm.
LONG VerifyMember(SimHost& host, const SimHost::Signature& signature, const WINTRUST_CATALOG_INFO& member,
                  const std::string& path) {
    // The longer Windows 8 form of the record is assumed here, but its last field may be read only
    // when cbStruct covers it, as the next line checks.
    const WINTRUST_CATALOG_INFO_WIN8& win8 = reinterpret_cast<const WINTRUST_CATALOG_INFO_WIN8&>(member);
    std::string algorithm = member.cbStruct >= sizeof win8 ? CatalogAlgorithmOf(win8.hCatAdmin) : "";
    std::string tag = Narrow(member.pcwszMemberTag);
    // Recorded before the comparison, so that members that are not found can be seen too.
    host.catalogRequests.push_back({Narrow(member.pcwszCatalogFilePath), tag, path, algorithm});
    // A SHA-1 tag is accepted with a SHA-1 context or none, a SHA-256 tag only with a SHA-256
    // context. An empty hash means that the catalog lists none and must not match an empty tag.
    bool sha1 = !signature.catalogHash.empty() && tag == Hex(signature.catalogHash) && algorithm != "SHA256";
    bool sha256 = !signature.catalogHash256.empty() && tag == Hex(signature.catalogHash256) && algorithm == "SHA256";
    // A member that is found still gets the status set for the catalog, which may itself be a
    // failure.
    return sha1 || sha256 ? signature.catalogStatus : TRUST_E_NOSIGNATURE;
}

// Calls come in pairs: a verification leaves a state in hWVTStateData, and a call with the close
// action and the same record removes it. A state is made even when the file has no signature, so a
// failed verification needs its closing call too.
LONG WINAPI SimWinVerifyTrust(HWND, GUID*, LPVOID request) {
    SimHost& host = SimHost::Current();
    // The mutex is recursive, so onVerify may call back into the host while this function holds
    // it.
    Lock lock(host.mutex);
    WINTRUST_DATA* data = static_cast<WINTRUST_DATA*>(request);
    if (data->dwStateAction == WTD_STATEACTION_CLOSE) {
        // A record that was never verified, or was closed already, has a null handle and is not
        // counted.
        if (data->hWVTStateData) --host.trustStatesOpen;
        g_trustStates.remove_if([data](const TrustState& s) { return &s == data->hWVTStateData; });
        data->hWVTStateData = nullptr;
        return 0;
    }
    bool catalog = data->dwUnionChoice == WTD_CHOICE_CATALOG;
    // A catalog request names the file as its member; a plain request names it in the file record.
    std::string path = Narrow(catalog ? data->pCatalog->pcwszMemberFilePath : data->pFile->pcwszFilePath);
    if (host.onVerify) host.onVerify(path);
    // The signature settings of Windows 8, for a file's own signatures.
    WINTRUST_SIGNATURE_SETTINGS_WIN8* settings =
        host.signatureSettings && !catalog && data->cbStruct >= sizeof(WINTRUST_DATA_WIN8)
            ? reinterpret_cast<WINTRUST_DATA_WIN8*>(data)->pSignatureSettings
            : nullptr;
    // Each verification is noted before its outcome is known. Flags and index are 0 when no
    // signature settings apply.
    host.trustRequests.push_back({path, data->dwUnionChoice, data->fdwRevocationChecks, data->dwProvFlags,
                                  settings ? settings->dwFlags : 0, settings ? settings->dwIndex : 0});
    g_trustStates.push_back(TrustState());
    // The reference stays valid after the push, as list elements do not move.
    TrustState& state = g_trustStates.back();
    std::memset(&state.signer, 0, sizeof state.signer);
    state.signer.cbStruct = sizeof state.signer;
    // Not a real chain context: it carries the address of the state so that StateOf can recognise
    // it, and must not be read as the type it claims.
    state.signer.pChainContext = reinterpret_cast<PCCERT_CHAIN_CONTEXT>(&state);
    data->hWVTStateData = &state;
    ++host.trustStatesOpen;

    auto found = host.signatures.find(host.Redirect(path));
    if (found == host.signatures.end()) {
        // Even an unsigned file gets a chain of one empty certificate, so a caller that looks at
        // the signer after a failure finds something.
        BuildChain(state, {});
        return TRUST_E_NOSIGNATURE;
    }
    const SimHost::Signature& signature = found->second;
    // A copy, so the state keeps its answers if the test changes the entry later.
    state.signature = signature;
    if (catalog) {
        BuildChain(state, signature.chain);
        return VerifyMember(host, signature, *data->pCatalog, path);
    }
    // Index 0 is the file's first signature and 1 upwards the nested ones. Without
    // WSS_VERIFY_SPECIFIC the first is taken, whatever dwIndex says.
    DWORD index = settings && (settings->dwFlags & WSS_VERIFY_SPECIFIC) ? settings->dwIndex : 0;
    // Counts the nested signatures only; a file without an embedded signature has none to report.
    if (settings && (settings->dwFlags & WSS_GET_SECONDARY_SIG_COUNT))
        settings->cSecondarySigs =
            signature.embedded == TRUST_E_NOSIGNATURE ? 0 : static_cast<DWORD>(signature.nested.size());
    if (settings) settings->dwVerifiedSigIndex = index;
    // With two nested signatures the indices 0 to 2 exist, and 3 ends here as if the file were
    // unsigned.
    if (signature.embedded == TRUST_E_NOSIGNATURE || index > signature.nested.size()) {
        BuildChain(state, {});
        return TRUST_E_NOSIGNATURE;
    }
    // Index 2 reads nested[1]. A nested signature has a chain of its own but shares the status of
    // the embedded one.
    BuildChain(state, index == 0 ? signature.chain : signature.nested[index - 1]);
    return signature.embedded;
}

// The state handle is the TrustState itself under another type; the next helper turns it back.
CRYPT_PROVIDER_DATA* WINAPI SimWTHelperProvDataFromStateData(HANDLE state) {
    return static_cast<CRYPT_PROVIDER_DATA*>(state);
}

// There is one signer per state, so the indices are ignored.
CRYPT_PROVIDER_SGNR* WINAPI SimWTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD, BOOL, DWORD) {
    return data ? &reinterpret_cast<TrustState*>(data)->signer : nullptr;
}

// Index 0 is the leaf. Null past the end is what stops a caller that walks up the chain.
CRYPT_PROVIDER_CERT* WINAPI SimWTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD index) {
    return signer && index < signer->csCertChain ? &signer->pasCertChain[index] : nullptr;
}

// Each certificate of a state gives the same name, that of the signer, wherever it stands in the
// chain.
DWORD WINAPI SimCertGetNameStringA(PCCERT_CONTEXT cert, DWORD, DWORD, void*, LPSTR name, DWORD size) {
    Lock lock(SimHost::Current().mutex);
    const std::string& signer = StateOf(cert).signature.signer;
    // A size of 0 asks for the room needed, zero included. For "ABC" that is 4; with a size of 3
    // the text is cut to "AB" and 3 is returned.
    if (size == 0) return static_cast<DWORD>(signer.size() + 1);
    size_t length = std::min<size_t>(signer.size(), size - 1);
    std::memcpy(name, signer.data(), length);
    name[length] = '\0';
    return static_cast<DWORD>(length + 1);
}

BOOL WINAPI SimCertVerifyCertificateChainPolicy(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain,
                                                PCERT_CHAIN_POLICY_PARA, PCERT_CHAIN_POLICY_STATUS status) {
    Lock lock(SimHost::Current().mutex);
    // The policy is a small number cast to a string pointer, so it is compared by value and must
    // not be read as text.
    if (policy != CERT_CHAIN_POLICY_MICROSOFT_ROOT || !chain || status->cbSize < sizeof *status) return FALSE;
    // The return value says that the policy could be checked; whether the chain meets it stands in
    // dwError.
    status->dwError = StateOf(chain).signature.microsoftRoot ? 0 : static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
    return TRUE;
}

// The record, then the array of pointers, then the texts, in the caller's buffer as the real one lays them out.
BOOL WINAPI SimCertGetEnhancedKeyUsage(PCCERT_CONTEXT cert, DWORD, PCERT_ENHKEY_USAGE usage, DWORD* size) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    const std::vector<std::string>& usages = StateOf(cert).signature.usages;
    // The record, the pointers and the texts share one block, so the size is the sum of the three.
    size_t needed = sizeof(CERT_ENHKEY_USAGE) + usages.size() * sizeof(LPSTR);
    for (const std::string& u : usages) needed += u.size() + 1;
    // A null record is a question about the size and succeeds; a short buffer fails with
    // ERROR_MORE_DATA. Both learn the size needed.
    if (!usage || *size < needed) {
        *size = static_cast<DWORD>(needed);
        if (usage) host.lastError = ERROR_MORE_DATA;
        return usage == nullptr;
    }
    usage->cUsageIdentifier = static_cast<DWORD>(usages.size());
    usage->rgpszUsageIdentifier = reinterpret_cast<LPSTR*>(usage + 1);
    // The texts begin right behind the pointers. With 8-byte pointers and two usages, the record
    // takes 16 bytes and the array 16, so the first text lies at offset 32.
    char* text = reinterpret_cast<char*>(usage->rgpszUsageIdentifier + usages.size());
    for (size_t i = 0; i < usages.size(); ++i) {
        // Points into the caller's block, so a plain copy of that block would still refer to the
        // old one.
        usage->rgpszUsageIdentifier[i] = text;
        std::memcpy(text, usages[i].c_str(), usages[i].size() + 1);
        text += usages[i].size() + 1;
    }
    *size = static_cast<DWORD>(needed);
    return TRUE;
}

// The handle is one of two constants, so contexts of the same algorithm share a value and only the
// count tells how many are open. The callers hold the mutex.
HCATADMIN AcquireAdmin(uintptr_t admin) {
    SimHost& host = SimHost::Current();
    ++host.catalogContextsOpen;
    host.catalogAdmins.push_back(CatalogAlgorithmOf(reinterpret_cast<HCATADMIN>(admin)));
    return reinterpret_cast<HCATADMIN>(admin);
}

BOOL WINAPI SimCryptCATAdminAcquireContext(HCATADMIN* admin, const GUID*, DWORD) {
    Lock lock(SimHost::Current().mutex);
    *admin = AcquireAdmin(kSha1Admin);
    return TRUE;
}

// As the real one: no algorithm is SHA-1; others than SHA-1 and SHA-256 fail.
BOOL WINAPI SimCryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID*, const WCHAR* algorithm,
                                            const CERT_STRONG_SIGN_PARA*, DWORD) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    // The algorithm's name is matched exactly, case included.
    std::string name = algorithm ? Narrow(algorithm) : "SHA1";
    if (name != "SHA1" && name != "SHA256") {
        host.lastError = static_cast<DWORD>(NTE_BAD_ALGID);
        return FALSE;
    }
    *admin = AcquireAdmin(name == "SHA1" ? kSha1Admin : kSha256Admin);
    return TRUE;
}

// The counter also counts the catalogs that SimCryptCATAdminEnumCatalogFromHash finds, so it
// returns to its start only when both kinds are released.
BOOL WINAPI SimCryptCATAdminReleaseContext(HCATADMIN, DWORD) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    --host.catalogContextsOpen;
    return TRUE;
}

// Hashes the contents as they are now and from the beginning, wherever the file's read position
// stands, and leaves that position alone.
BOOL ReturnHash(SimHost& host, HANDLE file, bool sha256, DWORD* size, BYTE* hash) {
    const std::string* path = host.PathOfHandle(file);
    if (!path) {
        host.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    const std::string& content = host.files[*path];
    std::vector<BYTE> value = sha256 ? SimHost::CatalogHash256(content) : SimHost::CatalogHash(content);
    // Asked with no buffer or a short one, the function fails with ERROR_INSUFFICIENT_BUFFER, but
    // size then holds 20 or 32, and a second call can succeed.
    bool fits = hash && *size >= value.size();
    if (fits) std::memcpy(hash, value.data(), value.size());
    *size = static_cast<DWORD>(value.size());
    if (!fits) host.lastError = ERROR_INSUFFICIENT_BUFFER;
    return fits;
}

BOOL WINAPI SimCryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* size, BYTE* hash, DWORD) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    return ReturnHash(host, file, false, size, hash);
}

// The context decides the algorithm: a SHA-256 context gives 32 bytes, any other 20.
BOOL WINAPI SimCryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* size, BYTE* hash, DWORD) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    return ReturnHash(host, file, CatalogAlgorithmOf(admin) == "SHA256", size, hash);
}

// The catalog context is the entry of the signature map that catalogued that hash in the context's algorithm.
HCATINFO WINAPI SimCryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD size, DWORD, HCATINFO*) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    std::vector<BYTE> wanted(hash, hash + size);
    // The same bytes are looked up in one of two lists, so a SHA-1 hash is not found through a
    // SHA-256 context.
    bool sha256 = CatalogAlgorithmOf(admin) == "SHA256";
    // The argument for a previous catalog is ignored: each call gives the first match in the order
    // of the entries.
    for (auto& entry : host.signatures) {
        const std::vector<BYTE>& listed = sha256 ? entry.second.catalogHash256 : entry.second.catalogHash;
        // An entry counts only if it names a catalog and lists a hash of this kind.
        if (entry.second.catalog.empty() || listed.empty() || listed != wanted) continue;
        ++host.catalogContextsOpen;
        // The handle points at the host's own entry and not at a copy, so that entry must stay
        // until the handle is no longer used.
        return static_cast<HCATINFO>(&entry.second);
    }
    return nullptr;
}

BOOL WINAPI SimCryptCATCatalogInfoFromContext(HCATINFO catalog, CATALOG_INFO* info, DWORD) {
    Lock lock(SimHost::Current().mutex);
    // catalog is the entry that the hash search returned; it is read without a check, so null is
    // not allowed here.
    std::string path = SimHost::CatalogPath(static_cast<SimHost::Signature*>(catalog)->catalog);
    size_t i = 0;
    // Stops at 259 characters, so that the zero written after the loop still fits into MAX_PATH.
    for (; i < path.size() && i + 1 < MAX_PATH; ++i) info->wszCatalogFile[i] = static_cast<WCHAR>(path[i]);
    info->wszCatalogFile[i] = 0;
    return TRUE;
}

BOOL WINAPI SimCryptCATAdminReleaseCatalogContext(HCATADMIN, HCATINFO, DWORD) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    --host.catalogContextsOpen;
    return TRUE;
}

// An embedded signature that CryptQueryObject opened: its store and its message in one.
struct SignedObject {
    // A copy of the host's data, so later changes by the test do not reach an object that is
    // already open.
    SimHost::SignedData data;
};
// Elements of a list keep their address, which serves as both the store's and the message's
// handle.
std::list<SignedObject> g_signedObjects;

// Compares addresses and does not follow the handle, so one whose store is closed already gives
// null.
SignedObject* SignedOf(HANDLE handle) {
    for (SignedObject& o : g_signedObjects)
        if (&o == handle) return &o;
    return nullptr;
}

const DWORD kCryptNoMatch = 0x80092009;
const DWORD kErrorMoreData = 234;

BOOL WINAPI SimCryptQueryObject(DWORD, const void* object, DWORD, DWORD, DWORD, DWORD* encoding, DWORD* contentType,
                                DWORD* formatType, HCERTSTORE* store, HCRYPTMSG* message, const void**) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    // The object is read as a file name; the argument that tells its kind is ignored.
    auto found = host.signedData.find(host.Redirect(Narrow(static_cast<LPCWSTR>(object))));
    if (found == host.signedData.end()) {
        host.lastError = kCryptNoMatch;
        return FALSE;
    }
    g_signedObjects.push_back({found->second});
    SignedObject& o = g_signedObjects.back();
    if (encoding) *encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    if (contentType) *contentType = 10; // CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED
    if (formatType) *formatType = 1;    // CERT_QUERY_FORMAT_BINARY
    *store = &o;
    *message = &o;
    // Store and message are counted as two, although one object lies behind them, so both must be
    // closed.
    host.cryptObjectsOpen += 2;
    return TRUE;
}

// The signer's unauthenticated attributes as the real one lays them out in the caller's buffer: the record, the
// array of attributes, then their object identifiers. One attribute: a nested signature, or else a timestamp's
// countersignature.
BOOL WINAPI SimCryptMsgGetParam(HCRYPTMSG message, DWORD parameter, DWORD index, void* data, DWORD* size) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    SignedObject* o = SignedOf(message);
    // Only the unauthenticated attributes of the first signer can be asked for.
    if (!o || parameter != CMSG_SIGNER_UNAUTH_ATTR_PARAM || index != 0) {
        host.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (!o->data.unauthenticatedAttributes) {
        host.lastError = static_cast<DWORD>(CRYPT_E_ATTRIBUTES_MISSING);
        return FALSE;
    }
    // A nested signature takes precedence: an object that has one reports that identifier and no
    // countersignature.
    const std::string oid = o->data.nested ? "1.3.6.1.4.1.311.2.4.1" : "1.3.6.1.4.1.311.3.3.1";
    const DWORD needed = static_cast<DWORD>(sizeof(CRYPT_ATTRIBUTES) + sizeof(CRYPT_ATTRIBUTE) + oid.size() + 1);
    // Null data asks for the size and succeeds; a short buffer fails, but learns the size as well.
    if (!data || *size < needed) {
        if (data) host.lastError = kErrorMoreData;
        *size = needed;
        return !data;
    }
    CRYPT_ATTRIBUTES* attributes = static_cast<CRYPT_ATTRIBUTES*>(data);
    CRYPT_ATTRIBUTE* attribute = reinterpret_cast<CRYPT_ATTRIBUTE*>(attributes + 1);
    char* text = reinterpret_cast<char*>(attribute + 1);
    // The identifier goes behind the attribute, which points at it within the same buffer. The
    // attribute itself has no values, so a caller can learn its kind and no more.
    std::memcpy(text, oid.c_str(), oid.size() + 1);
    *attribute = CRYPT_ATTRIBUTE{text, 0, nullptr};
    attributes->cAttr = 1;
    attributes->rgAttr = attribute;
    *size = needed;
    return TRUE;
}

// Only counts. The shared object goes when its store is closed, so a message can no longer be
// asked for its attributes after that.
BOOL WINAPI SimCryptMsgClose(HCRYPTMSG message) {
    if (message) --SimHost::Current().cryptObjectsOpen;
    return TRUE;
}

BOOL WINAPI SimCertCloseStore(HCERTSTORE store, DWORD) {
    SimHost& host = SimHost::Current();
    Lock lock(host.mutex);
    // A null store succeeds and is not counted, so the number of open objects stays right.
    if (!store) return TRUE;
    --host.cryptObjectsOpen;
    g_signedObjects.remove_if([store](const SignedObject& o) { return &o == store; });
    return TRUE;
}

// ---- bcrypt.dll ----

// An algorithm provider is one of these constant records; a hash, an object of its own on the heap. Nothing
// is shared but the host's atomic counters, so threads may hash at once, as with the real CNG.
struct SimAlgorithm {
    const wchar_t* name;
    SimDigest::Algorithm algorithm;
};
// The address of an entry is the provider's handle, so nothing has to be freed when a provider is
// closed.
const SimAlgorithm kAlgorithms[] = {
    {L"SHA256", SimDigest::kSha256}, {L"SHA1", SimDigest::kSha1}, {L"MD5", SimDigest::kMd5}};

struct SimHash {
    const SimAlgorithm* algorithm;
    SimDigest digest;
    // Taking the digest pads the state, so more data or a second digest would give wrong results;
    // this flag makes such calls fail.
    bool finished = false;
};
// Reported as ObjectLength and demanded of a caller's buffer, although that buffer is not used:
// the hash lies on the heap.
const ULONG kHashObjectSize = sizeof(SimHash);

// Recognises the three providers by address; null or the handle of a hash gives null.
const SimAlgorithm* AlgorithmOf(BCRYPT_HANDLE handle) {
    for (const SimAlgorithm& a : kAlgorithms)
        if (handle == &a) return &a;
    return nullptr;
}

// Opening an algorithm twice gives the same handle, so only the counter shows whether each opening
// was closed.
NTSTATUS WINAPI SimBCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* handle, LPCWSTR id, LPCWSTR, ULONG) {
    for (const SimAlgorithm& a : kAlgorithms)
        if (std::wcscmp(a.name, id) == 0) {
            *handle = const_cast<SimAlgorithm*>(&a);
            ++SimHost::Current().cngProvidersOpen;
            return kStatusSuccess;
        }
    return kStatusNotFound;
}

NTSTATUS WINAPI SimBCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE handle, ULONG) {
    if (!AlgorithmOf(handle)) return kStatusInvalidHandle;
    --SimHost::Current().cngProvidersOpen;
    return kStatusSuccess;
}

NTSTATUS WINAPI SimBCryptGetProperty(BCRYPT_HANDLE handle, LPCWSTR property, PUCHAR output, ULONG size,
                                     ULONG* result, ULONG) {
    const SimAlgorithm* algorithm = AlgorithmOf(handle);
    if (!algorithm) return kStatusInvalidHandle;
    ULONG value;
    // The two properties a caller needs before hashing: how large an object to provide, and how
    // many bytes the digest has.
    if (std::wcscmp(property, L"ObjectLength") == 0) value = kHashObjectSize;
    else if (std::wcscmp(property, L"HashDigestLength") == 0)
        value = static_cast<ULONG>(SimDigest::Length(algorithm->algorithm));
    else return kStatusNotFound;
    *result = sizeof value;
    // result holds the four bytes needed by now, even though this call fails.
    if (size < sizeof value) return kStatusBufferTooSmall;
    std::memcpy(output, &value, sizeof value);
    return kStatusSuccess;
}

// A hash object given by the caller must be large enough, as CNG requires; none at all is allowed (CNG then
// keeps its own, from Windows 7 on).
NTSTATUS WINAPI SimBCryptCreateHash(BCRYPT_ALG_HANDLE handle, BCRYPT_HASH_HANDLE* hash, PUCHAR object,
                                    ULONG objectSize, PUCHAR, ULONG, ULONG) {
    const SimAlgorithm* algorithm = AlgorithmOf(handle);
    if (!algorithm) return kStatusInvalidHandle;
    // Only a buffer that is given is measured; objectSize is ignored when object is null.
    if (object && objectSize < kHashObjectSize) return kStatusBufferTooSmall;
    *hash = new SimHash{algorithm, SimDigest(algorithm->algorithm)};
    ++SimHost::Current().cngHashesOpen;
    return kStatusSuccess;
}

NTSTATUS WINAPI SimBCryptHashData(BCRYPT_HASH_HANDLE handle, PUCHAR input, ULONG size, ULONG) {
    SimHash* hash = static_cast<SimHash*>(handle);
    if (!hash || hash->finished) return kStatusInvalidHandle;
    // A status other than 0 set by the test is returned before the data is added.
    if (LONG status = SimHost::Current().cngHashDataStatus) return status;
    hash->digest.Add(input, size);
    return kStatusSuccess;
}

NTSTATUS WINAPI SimBCryptFinishHash(BCRYPT_HASH_HANDLE handle, PUCHAR output, ULONG size, ULONG) {
    SimHash* hash = static_cast<SimHash*>(handle);
    if (!hash || hash->finished) return kStatusInvalidHandle;
    // The size must be the digest's exactly, 32 for SHA-256; a larger buffer is refused too.
    if (size != SimDigest::Length(hash->algorithm->algorithm)) return kStatusInvalidParameter;
    std::vector<uint8_t> digest = hash->digest.Finish();
    std::memcpy(output, digest.data(), digest.size());
    // Set only after success, so a call with a wrong size can be repeated.
    hash->finished = true;
    return kStatusSuccess;
}

NTSTATUS WINAPI SimBCryptDestroyHash(BCRYPT_HASH_HANDLE handle) {
    if (!handle) return kStatusInvalidHandle;
    // Frees the object that SimBCryptCreateHash made, finished or not; the handle must not be used
    // again.
    delete static_cast<SimHash*>(handle);
    --SimHost::Current().cngHashesOpen;
    return kStatusSuccess;
}

// ---- shell32.dll and ole32.dll ----

HRESULT WINAPI SimCoInitializeEx(void*, DWORD flags) {
    // Any other apartment model is refused and not counted as a start.
    if (flags != COINIT_APARTMENTTHREADED) return E_FAIL;
    // The first start gives S_OK and later ones S_FALSE. Both are successes that need a
    // SimCoUninitialize of their own.
    return ++SimHost::Current().comStarts == 1 ? S_OK : S_FALSE;
}

void WINAPI SimCoUninitialize() { ++SimHost::Current().comEnds; }

// An item list is the path itself, kept until freed.
PIDLIST_ABSOLUTE WINAPI SimILCreateFromPathW(LPCWSTR path) {
    ++SimHost::Current().itemListsOutstanding;
    // The string is owned by the caller through this pointer and must go back to SimILFree.
    return reinterpret_cast<PIDLIST_ABSOLUTE>(new std::wstring(path));
}

void WINAPI SimILFree(PIDLIST_ABSOLUTE list) {
    --SimHost::Current().itemListsOutstanding;
    delete reinterpret_cast<std::wstring*>(list);
}

HRESULT WINAPI SimSHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD*, DWORD) {
    SimHost& host = SimHost::Current();
    SimHost::ShellCall call;
    call.what = count == 0 ? "open folder" : "open folder with items";
    call.path = *reinterpret_cast<const std::wstring*>(folder);
    // Recorded even when the call then fails for want of COM, so look at the result as well as the
    // record.
    host.shellCalls.push_back(call);
    return host.comStarts > host.comEnds ? host.openFolderResult : E_FAIL; // the shell needs COM
}

BOOL WINAPI SimShellExecuteExW(SHELLEXECUTEINFOW* info) {
    SimHost& host = SimHost::Current();
    // A record of the wrong size is refused before it is noted, so such a call leaves no trace in
    // shellCalls.
    if (info->cbSize != sizeof *info) return FALSE;
    SimHost::ShellCall call;
    call.what = "properties";
    // Null strings are recorded as empty ones, since a wide string cannot be made from a null
    // pointer.
    call.path = info->lpFile ? info->lpFile : L"";
    call.owner = info->hwnd;
    call.verb = info->lpVerb ? info->lpVerb : L"";
    call.mask = info->fMask;
    call.show = info->nShow;
    host.shellCalls.push_back(call);
    return host.shellExecuteResult;
}

// ---- setupapi.dll ----

const SimHost::Inf* InfOf(LPCWSTR path) {
    SimHost& host = SimHost::Current();
    // The wide path is converted to the simulated code page and folded before the lookup, so the
    // case of the program's path does not matter.
    auto inf = host.infs.find(SimHost::Fold(host.WideToAnsi(path ? path : L"").str()));
    return inf == host.infs.end() ? nullptr : &inf->second;
}

// Copies text and its zero as the setup functions do: needed in characters; ERROR_INSUFFICIENT_BUFFER when it
// does not fit.
BOOL CopyWide(const std::wstring& text, PWSTR buffer, DWORD size, DWORD* needed) {
    // Set on success and failure alike, with the zero included: "oem7.inf" needs 9.
    if (needed) *needed = static_cast<DWORD>(text.size() + 1);
    // A null buffer fails like a short one, so a caller learns the size from a failing call.
    // Nothing is written to the buffer then.
    if (!buffer || size < text.size() + 1) {
        SimHost::Current().lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return TRUE;
}

BOOL WINAPI SimSetupGetInfPublishedNameW(LPCWSTR storeInf, PWSTR name, DWORD size, DWORD* needed) {
    SimHost& host = SimHost::Current();
    const SimHost::Inf* inf = InfOf(storeInf);
    // An unknown file and one that was never published give the same error.
    if (!inf || inf->publishedPath.empty()) {
        host.lastError = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    return CopyWide(host.AnsiToWide(inf->publishedPath.c_str()), name, size, needed);
}

HINF WINAPI SimSetupOpenInfFileW(LPCWSTR path, LPCWSTR, DWORD style, UINT*) {
    SimHost& host = SimHost::Current();
    const SimHost::Inf* inf = InfOf(path);
    // opens lets an entry be known by its published name and still fail to open.
    if (!inf || !inf->opens || style != INF_STYLE_WIN4) {
        host.lastError = ERROR_FILE_NOT_FOUND;
        // Failure is INVALID_HANDLE_VALUE and not null, so callers must compare with that.
        return INVALID_HANDLE_VALUE;
    }
    ++host.infsOpen;
    // The handle is the host's entry itself, which SimSetupGetLineTextW reads again.
    return const_cast<SimHost::Inf*>(inf);
}

BOOL WINAPI SimSetupGetLineTextW(INFCONTEXT* context, HINF handle, LPCWSTR section, LPCWSTR key, PWSTR text, DWORD size,
                                 DWORD* needed) {
    SimHost& host = SimHost::Current();
    const auto* inf = static_cast<const SimHost::Inf*>(handle);
    // One question is answered: the Provider of the Version section, asked without a context.
    // Section and key are compared with their case.
    bool provider =
        !context && section && key && std::wstring(section) == L"Version" && std::wstring(key) == L"Provider";
    if (!provider || inf->provider.empty()) {
        host.lastError = 0xE0000102; // ERROR_LINE_NOT_FOUND
        return FALSE;
    }
    return CopyWide(host.AnsiToWide(inf->provider.c_str()), text, size, needed);
}

void WINAPI SimSetupCloseInfFile(HINF) { --SimHost::Current().infsOpen; }

struct Export {
    const char* library;
    const char* name;
    FARPROC proc;
};

// The step through void (*)() avoids the warning that compilers give for a direct cast between
// unlike function types. The address must be cast back to the true type before it is called.
template <class F> FARPROC AsProc(F f) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f)); }

// A function that is not listed here is missing from its library as far as the program can tell.
// Names are matched with their case.
const Export kExports[] = {
    {"ntdll.dll", "NtQuerySystemInformation", AsProc(&SimNtQuerySystemInformation)},
    {"psapi.dll", "EnumProcesses", AsProc(&SimEnumProcesses)},
    {"psapi.dll", "EnumProcessModules", AsProc(&SimEnumProcessModules)},
    {"psapi.dll", "GetModuleBaseNameA", AsProc(&SimGetModuleBaseNameA)},
    {"psapi.dll", "GetModuleFileNameExA", AsProc(&SimGetModuleFileNameExA)},
    {"wtsapi32.dll", "WTSEnumerateSessionsA", AsProc(&SimUnused)},
    {"wtsapi32.dll", "WTSFreeMemory", AsProc(&SimWTSFreeMemory)},
    {"wtsapi32.dll", "WTSWaitSystemEvent", AsProc(&SimUnused)},
    {"wtsapi32.dll", "WTSQuerySessionInformationA", AsProc(&SimUnused)},
    {"wtsapi32.dll", "WTSEnumerateProcessesA", AsProc(&SimWTSEnumerateProcessesA)},
    {"version.dll", "GetFileVersionInfoSizeA", AsProc(&SimGetFileVersionInfoSizeA)},
    {"version.dll", "GetFileVersionInfoA", AsProc(&SimGetFileVersionInfoA)},
    {"version.dll", "VerQueryValueA", AsProc(&SimVerQueryValueA)},
    {"version.dll", "VerQueryValueW", AsProc(&SimVerQueryValueW)},
    {"wintrust.dll", "WinVerifyTrust", AsProc(&SimWinVerifyTrust)},
    {"wintrust.dll", "WTHelperProvDataFromStateData", AsProc(&SimWTHelperProvDataFromStateData)},
    {"wintrust.dll", "WTHelperGetProvSignerFromChain", AsProc(&SimWTHelperGetProvSignerFromChain)},
    {"wintrust.dll", "WTHelperGetProvCertFromChain", AsProc(&SimWTHelperGetProvCertFromChain)},
    {"wintrust.dll", "CryptCATAdminAcquireContext", AsProc(&SimCryptCATAdminAcquireContext)},
    {"wintrust.dll", "CryptCATAdminAcquireContext2", AsProc(&SimCryptCATAdminAcquireContext2)},
    {"wintrust.dll", "CryptCATAdminReleaseContext", AsProc(&SimCryptCATAdminReleaseContext)},
    {"wintrust.dll", "CryptCATAdminCalcHashFromFileHandle", AsProc(&SimCryptCATAdminCalcHashFromFileHandle)},
    {"wintrust.dll", "CryptCATAdminCalcHashFromFileHandle2", AsProc(&SimCryptCATAdminCalcHashFromFileHandle2)},
    {"wintrust.dll", "CryptCATAdminEnumCatalogFromHash", AsProc(&SimCryptCATAdminEnumCatalogFromHash)},
    {"wintrust.dll", "CryptCATCatalogInfoFromContext", AsProc(&SimCryptCATCatalogInfoFromContext)},
    {"wintrust.dll", "CryptCATAdminReleaseCatalogContext", AsProc(&SimCryptCATAdminReleaseCatalogContext)},
    {"crypt32.dll", "CertGetNameStringA", AsProc(&SimCertGetNameStringA)},
    {"crypt32.dll", "CertVerifyCertificateChainPolicy", AsProc(&SimCertVerifyCertificateChainPolicy)},
    {"crypt32.dll", "CertGetEnhancedKeyUsage", AsProc(&SimCertGetEnhancedKeyUsage)},
    {"crypt32.dll", "CryptQueryObject", AsProc(&SimCryptQueryObject)},
    {"crypt32.dll", "CryptMsgGetParam", AsProc(&SimCryptMsgGetParam)},
    {"crypt32.dll", "CryptMsgClose", AsProc(&SimCryptMsgClose)},
    {"crypt32.dll", "CertCloseStore", AsProc(&SimCertCloseStore)},
    {"ole32.dll", "CoInitializeEx", AsProc(&SimCoInitializeEx)},
    {"ole32.dll", "CoUninitialize", AsProc(&SimCoUninitialize)},
    {"shell32.dll", "ILCreateFromPathW", AsProc(&SimILCreateFromPathW)},
    {"shell32.dll", "ILFree", AsProc(&SimILFree)},
    {"shell32.dll", "SHOpenFolderAndSelectItems", AsProc(&SimSHOpenFolderAndSelectItems)},
    {"shell32.dll", "ShellExecuteExW", AsProc(&SimShellExecuteExW)},
    {"bcrypt.dll", "BCryptOpenAlgorithmProvider", AsProc(&SimBCryptOpenAlgorithmProvider)},
    {"bcrypt.dll", "BCryptCloseAlgorithmProvider", AsProc(&SimBCryptCloseAlgorithmProvider)},
    {"bcrypt.dll", "BCryptGetProperty", AsProc(&SimBCryptGetProperty)},
    {"bcrypt.dll", "BCryptCreateHash", AsProc(&SimBCryptCreateHash)},
    {"bcrypt.dll", "BCryptHashData", AsProc(&SimBCryptHashData)},
    {"bcrypt.dll", "BCryptFinishHash", AsProc(&SimBCryptFinishHash)},
    {"bcrypt.dll", "BCryptDestroyHash", AsProc(&SimBCryptDestroyHash)},
    {"advapi32.dll", "OpenSCManagerW", AsProc(&sim::OpenSCManagerW)},
    {"advapi32.dll", "EnumServicesStatusExW", AsProc(&sim::EnumServicesStatusExW)},
    {"advapi32.dll", "OpenServiceW", AsProc(&sim::OpenServiceW)},
    {"advapi32.dll", "QueryServiceConfigW", AsProc(&sim::QueryServiceConfigW)},
    {"advapi32.dll", "CloseServiceHandle", AsProc(&sim::CloseServiceHandle)},
    {"advapi32.dll", "RegOpenKeyExW", AsProc(&sim::RegOpenKeyExW)},
    {"advapi32.dll", "RegQueryValueExW", AsProc(&sim::RegQueryValueExW)},
    {"advapi32.dll", "RegCloseKey", AsProc(&sim::RegCloseKey)},
    {"setupapi.dll", "SetupGetInfPublishedNameW", AsProc(&SimSetupGetInfPublishedNameW)},
    {"setupapi.dll", "SetupOpenInfFileW", AsProc(&SimSetupOpenInfFileW)},
    {"setupapi.dll", "SetupGetLineTextW", AsProc(&SimSetupGetLineTextW)},
    {"setupapi.dll", "SetupCloseInfFile", AsProc(&SimSetupCloseInfFile)},
};

} // namespace

namespace {

// The system's own records of the kernel module list (RTL_PROCESS_MODULES and RTL_PROCESS_MODULE_INFORMATION)
// with pointers of either size. The compiler lays them out, so the buffers do not repeat the reader's offsets.
template <class Pointer> struct ModuleRecord {
    // Only the width of these three differs between 32-bit and 64-bit systems; the later fields
    // move with them.
    Pointer section, mappedBase, imageBase;
    uint32_t imageSize, flags;
    uint16_t loadOrderIndex, initOrderIndex, loadCount, offsetToFileName;
    // Not always closed by a zero: a name of 256 characters or more fills the whole field.
    char fullPathName[256];
};

template <class Pointer> struct ModuleList {
    uint32_t count;
    // The alignment puts the first record at offset 8 for 8-byte pointers and at 4 for 4-byte
    // ones. One record is declared, but count of them follow each other.
    alignas(sizeof(Pointer)) ModuleRecord<Pointer> modules[1];
};

// Every byte that is not a name, padding included, is filled, so that a reader at a wrong offset reads no
// name that looks right.
template <class Pointer> std::vector<uint8_t> LayModules(const std::vector<std::string>& names) {
    // A record takes 296 bytes with 8-byte pointers and 284 with 4-byte ones, so two modules make
    // a buffer of 600 or 572 bytes.
    const size_t first = offsetof(ModuleList<Pointer>, modules), size = sizeof(ModuleRecord<Pointer>);
    std::vector<uint8_t> buffer(first + size * names.size(), 0xA5);
    uint32_t count = static_cast<uint32_t>(names.size());
    std::memcpy(buffer.data(), &count, sizeof count);
    for (size_t i = 0; i < names.size(); ++i) {
        ModuleRecord<Pointer> record;
        // The fill comes first and then the name field is cleared, so that a name is followed by
        // zeros and the remaining fields by 0x5A unless they are set below.
        std::memset(&record, 0x5A, sizeof record);
        std::memset(record.fullPathName, 0, sizeof record.fullPathName);
        std::memcpy(record.fullPathName, names[i].data(), std::min(names[i].size(), sizeof record.fullPathName));
        size_t slash = names[i].find_last_of('\\');
        // Offset of the file name within the path: 21 for "\SystemRoot\system32\ntoskrnl.exe", and
        // 0 for a name without a backslash.
        record.offsetToFileName = static_cast<uint16_t>(slash == std::string::npos ? 0 : slash + 1);
        // Image base, image size and load order index, recognisable per entry.
        const CImageFacts facts = SimHost::ModuleFacts(i, sizeof(Pointer));
        // The cast cuts the base to the pointer's width; ModuleFacts was asked for a base that
        // suits this width, so nothing is lost for the first modules.
        record.imageBase = static_cast<Pointer>(facts.nImageBase);
        record.imageSize = facts.nImageSize;
        record.loadOrderIndex = static_cast<uint16_t>(facts.nLoadOrder);
        // The record is built apart and copied in, since its place in a byte buffer is not an
        // object of that type.
        std::memcpy(&buffer[first + size * i], &record, size);
    }
    return buffer;
}

// Process handles are kept by the host; these look them up.
std::map<HANDLE, DWORD> g_processHandles;

const SimHost::Process* ProcessOf(HANDLE process) {
    // The handle gives an id, and the id is looked up again on each call. A process that the test
    // has removed since it was opened is therefore unknown, and the pointer returned holds only
    // while the process list stays as it is.
    auto it = g_processHandles.find(process);
    if (it == g_processHandles.end()) return nullptr;
    for (const auto& p : SimHost::Current().processes)
        if (p.pid == it->second) return &p;
    return nullptr;
}
} // namespace

// SetHost installs this host and returns the one before, which the destructor puts back.
SimHost::SimHost() : m_previous(SetHost(this)) {
    environment["Systemroot"] = "C:\\WINDOWS";
    environment["SystemDrive"] = "C:";
    g_current = this;
    // Handle numbers are counted per host, so the same value can come again; entries left from an
    // earlier host would then name the wrong process. Buffer addresses can come again in the same
    // way.
    g_processHandles.clear();
    g_versionBuffers.clear();
}

// Afterwards no simulated host is current, and Current throws until another one is constructed.
SimHost::~SimHost() {
    SetHost(m_previous);
    g_current = nullptr;
    g_processHandles.clear();
    g_versionBuffers.clear();
    g_signedObjects.clear();
}

SimHost& SimHost::Current() {
    // An exception and not a null pointer, so that a test without a host fails with a reason.
    if (!g_current) throw std::logic_error("no simulated host");
    return *g_current;
}

// Lower-cases ASCII letters only and ignores the locale, so a path has one folded form whatever
// locale or code page a test sets. The length stays the same, which ListFolderA relies on.
std::string SimHost::Fold(const std::string& path) {
    std::string folded = path;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::vector<uint8_t> SimHost::ModuleBuffer(const std::vector<std::string>& names, unsigned pointerSize) {
    // Any size but 8 means 4-byte pointers.
    return pointerSize == 8 ? LayModules<uint64_t>(names) : LayModules<uint32_t>(names);
}

// Writes what FindVersionValue reads, so the two must change together: a count, then for each
// entry the key and the value, each with its length in front and padded to 4. An entry with the
// key "\" and a value of 52 bytes makes 4 + 4 + 4 + 4 + 52 = 68 bytes.
std::string SimHost::VersionBlob(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string blob;
    auto put32 = [&](size_t n) {
        uint32_t v = static_cast<uint32_t>(n);
        blob.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto putPadded = [&](const std::string& bytes) {
        // The true length is stored, without the padding; the reader works out the padding from
        // it.
        put32(bytes.size());
        blob += bytes;
        // The outer remainder turns 4 into 0, so bytes that fill a multiple of 4 get no padding.
        blob.append((4 - bytes.size() % 4) % 4, '\0');
    };
    put32(entries.size());
    for (const auto& e : entries) putPadded(e.first), putPadded(e.second);
    return blob;
}

std::vector<BYTE> SimHost::CatalogHash(const std::string& content) {
    // Twenty bytes, as SHA-1 gives; any change of the content changes them.
    std::vector<BYTE> hash(20);
    uint64_t h = 1469598103934665603ull;
    for (char c : content) h = (h ^ static_cast<BYTE>(c)) * 1099511628211ull;
    // The eight bytes of h repeat, each mixed with its position so that the repeats differ: byte 9
    // is byte 1 of h xor 9.
    for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<BYTE>(h >> (8 * (i % 8))) ^ static_cast<BYTE>(i);
    return hash;
}

std::vector<BYTE> SimHost::CatalogHash256(const std::string& content) {
    // Thirty-two bytes, as SHA-256 gives, none of them in common with the SHA-1 stand-in's sequence.
    std::vector<BYTE> hash(32);
    // Another start value than in CatalogHash, so the same contents give unrelated bytes for the
    // two algorithms.
    uint64_t h = 14695981039346656037ull;
    for (char c : content) h = (h ^ static_cast<BYTE>(c)) * 1099511628211ull;
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<BYTE>(h >> (8 * (i % 8))) ^ static_cast<BYTE>(0xA0 + i);
    return hash;
}

int SimHost::TrustRequestsFor(const std::string& path) const {
    int count = 0;
    // Counts paths as the program gave them, apart from their case; a redirected path is not the
    // same as its target here.
    for (const TrustRequest& request : trustRequests) count += Fold(request.path) == Fold(path);
    return count;
}

std::string SimHost::CatalogPath(const std::string& catalog) {
    return "C:\\WINDOWS\\system32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\" + catalog;
}

// Null for a handle that is unknown or closed.
const std::string* SimHost::PathOfHandle(HANDLE file) const {
    auto it = m_openFiles.find(file);
    return it == m_openFiles.end() ? nullptr : &it->second;
}

// Gives the facts that LayModules writes, so a test can work out what to expect: module 2 with
// 8-byte pointers has base 0xFFFFF80000200000, size 0x3000 and load order 2.
CImageFacts SimHost::ModuleFacts(size_t index, unsigned pointerSize) {
    CImageFacts facts;
    facts.nLoadOrder = static_cast<unsigned>(index);
    facts.nImageBase = (pointerSize == 8 ? 0xFFFFF80000000000ull : 0x80000000ull) + 0x100000ull * index;
    facts.nImageSize = static_cast<ULONG>(0x1000 * (index + 1));
    return facts;
}

VS_FIXEDFILEINFO SimHost::Fixed(uint16_t a, uint16_t b, uint16_t c, uint16_t d, DWORD signature) {
    VS_FIXEDFILEINFO fixed;
    std::memset(&fixed, 0, sizeof fixed);
    fixed.dwSignature = signature;
    fixed.dwStrucVersion = 0x10000;
    // Widened before the shift, as uint16_t would be promoted to a signed int. Version
    // 10.0.19041.1 gives 0x000A0000 here and 0x4A610001 below.
    fixed.dwFileVersionMS = (DWORD(a) << 16) | b;
    fixed.dwFileVersionLS = (DWORD(c) << 16) | d;
    fixed.dwProductVersionMS = fixed.dwFileVersionMS;
    fixed.dwProductVersionLS = fixed.dwFileVersionLS;
    return fixed;
}

CString SimHost::GetEnvironmentVariableA(LPCSTR name) {
    for (const auto& v : environment)
        if (Fold(v.first) == Fold(name)) return v.second;
    return CString();
}

// The part before the last backslash, "C:\WINDOWS" for "C:\WINDOWS\system32".
std::string SimHost::WindowsDirectory() const { return systemDirectory.substr(0, systemDirectory.find_last_of('\\')); }

// Models what WOW64 does to the paths of a 32-bit program. The result is folded even when nothing
// is redirected, so it serves as a key for lookups and not as a path to show.
std::string SimHost::Redirect(const std::string& path) const {
    const std::string folded = Fold(path);
    if (!wow64) return folded;
    // What follows dir in path ("" or "\..."), when path lies inside dir.
    auto inside = [&folded](const std::string& dir) -> std::optional<std::string> {
        if (folded.compare(0, dir.size(), dir) != 0) return std::nullopt;
        // Without this check "system32x" would count as lying inside "system32".
        if (folded.size() > dir.size() && folded[dir.size()] != '\\') return std::nullopt;
        return folded.substr(dir.size());
    };
    const std::string system = Fold(systemDirectory), windows = Fold(WindowsDirectory());
    // Sysnative is the name under which a 32-bit program reaches the true System32, so it leads
    // there and is not redirected again.
    if (auto rest = inside(windows + "\\sysnative")) return system + *rest;
    auto rest = inside(system);
    if (!rest) return folded;
    // These folders stay in System32. They are compared by whole names, so catroot does not cover
    // catroot2 and both are listed.
    for (const char* exempt : {"catroot", "catroot2", "driverstore", "drivers\\etc", "logfiles", "spool"})
        if (inside(system + "\\" + exempt)) return folded;
    // "c:\windows\system32\drivers\x.sys" becomes "c:\windows\syswow64\drivers\x.sys", while
    // drivers\etc\hosts was returned unchanged above.
    return windows + "\\syswow64" + *rest;
}

CString SimHost::QueryFullProcessImageNameA(HANDLE process) {
    // Uses the same "library!function" form as GetProcAddress, though the function is a method
    // here, to simulate a system that lacks it.
    if (missing.count("kernel32.dll!QueryFullProcessImageNameA")) {
        lastError = ERROR_INVALID_FUNCTION;
        return CString();
    }
    const Process* p = ProcessOf(process);
    // An unknown handle is recorded as process 0.
    imageNameQueries.push_back(p ? p->pid : 0);
    if (!p) {
        lastError = kErrorInvalidHandle;
        return CString();
    }
    return p->path;
}

DWORD SimHost::GetFileAttributesA(LPCSTR path) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Looks at existingPaths alone; a file known only by its contents in files is not found here.
    if (existingPaths.count(Redirect(path))) return FILE_ATTRIBUTE_NORMAL;
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
}

// Requests of failAllocFrom bytes or more fail. A size of 0 becomes 1, because malloc may return
// null for 0 and null must mean failure here.
void* SimHost::Alloc(size_t size) { return size >= failAllocFrom ? nullptr : std::malloc(size ? size : 1); }

void SimHost::Free(void* p) { std::free(p); }

HMODULE SimHost::LoadSystemLibrary(LPCSTR name) {
    // Each request is recorded with the name as given, failed ones included.
    libraryLoads.push_back(name);
    std::string folded = Fold(name);
    for (size_t i = 0; i < sizeof kLibraries / sizeof *kLibraries; ++i)
        if (folded == kLibraries[i] && !missing.count(folded)) {
            ++loadedLibraries;
            return LibraryHandle(i);
        }
    lastError = ERROR_MOD_NOT_FOUND;
    return nullptr;
}

FARPROC SimHost::GetProcAddress(HMODULE module, LPCSTR name) {
    for (size_t i = 0; i < sizeof kLibraries / sizeof *kLibraries; ++i) {
        // Only the library that the handle stands for is searched, so a function is not found
        // through the wrong module.
        if (module != LibraryHandle(i)) continue;
        // Leaves the loop, as no other library has this handle, and ends in the error below.
        if (missing.count(std::string(kLibraries[i]) + "!" + name)) break;
        for (const Export& e : kExports)
            if (std::strcmp(e.library, kLibraries[i]) == 0 && std::strcmp(e.name, name) == 0) return e.proc;
    }
    lastError = ERROR_PROC_NOT_FOUND;
    return nullptr;
}

BOOL SimHost::FreeLibrary(HMODULE) {
    // Takes any handle and only counts, so the number of loaded libraries balances when each load
    // has its release.
    --loadedLibraries;
    return TRUE;
}

HANDLE SimHost::OpenProcess(DWORD, BOOL, DWORD pid) {
    ++openProcessCalls;
    for (const Process& p : processes) {
        if (p.pid != pid) continue;
        // A process that may not be opened and one that does not exist end in the same error.
        if (!p.canOpen) break;
        // Processes, files and standard streams draw on the same counter, so a value names one
        // thing only and CloseHandle can tell the kinds apart.
        HANDLE handle = reinterpret_cast<HANDLE>(m_nextHandle += 4);
        g_processHandles[handle] = pid;
        // The set shows a test which handles are still open, while g_processHandles leads from
        // handle to process.
        openProcessHandles.insert(handle);
        return handle;
    }
    lastError = ERROR_ACCESS_DENIED;
    return nullptr;
}

HANDLE SimHost::OpenFileForReadA(LPCSTR path) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A file held open by another program is refused before its existence or readability is looked
    // at.
    if (heldOpen.count(path)) {
        lastError = ERROR_SHARING_VIOLATION;
        return INVALID_HANDLE_VALUE;
    }
    auto bad = unreadable.find(path);
    // An entry in unreadable gives its own error and wins, whether or not the file has contents.
    if (bad != unreadable.end() || !files.count(path)) {
        lastError = bad != unreadable.end() ? bad->second : ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(m_nextHandle += 4);
    m_openFiles[handle] = path;
    m_readPositions[handle] = 0;
    ++openFiles;
    // Counts all openings and does not go down, unlike openFiles, which drops again on closing.
    ++readOpens;
    return handle;
}

BOOL SimHost::ReadFile(HANDLE file, void* data, DWORD size, DWORD* read) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Looks for a read position and not just an open file, so handles from CreateFileA and
    // GetStdHandle cannot be read.
    auto position = m_readPositions.find(file);
    if (position == m_readPositions.end()) {
        lastError = kErrorInvalidHandle;
        return FALSE;
    }
    readSizes.push_back(size);
    // Called before the contents are fetched, so a test can change the file between two reads and
    // this read already sees the change.
    if (onRead) onRead(m_openFiles[file], position->second);
    const std::string& content = files[m_openFiles[file]];
    // The inner minimum keeps the subtraction from wrapping when the file has become shorter than
    // the position; such a read gives 0 bytes, the end of the file. At position 8 of 10 bytes, a
    // request for 4096 gives 2.
    size_t count = std::min<size_t>(size, content.size() - std::min(content.size(), position->second));
    // Can make a read short although more data follows, so a reader must go on until it gets 0.
    count = std::min(count, readChunkLimit);
    // A read fails when it would pass readFailsAt. With 100 and a long file read by 60 bytes, the
    // first read succeeds and the second fails. A read of 0 bytes at the end does not fail.
    if (count && position->second + count > readFailsAt) {
        lastError = readError;
        return FALSE;
    }
    std::memcpy(data, content.data() + position->second, count);
    position->second += count;
    *read = static_cast<DWORD>(count);
    return TRUE;
}

BOOL SimHost::GetFileSizeEx(HANDLE file, uint64_t& size) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!m_readPositions.count(file)) {
        lastError = kErrorInvalidHandle;
        return FALSE;
    }
    // The size at this moment, which need not be the size when the file was opened.
    size = files[m_openFiles[file]].size();
    return TRUE;
}

BOOL SimHost::GetTempFileNameA(LPCSTR folder, LPCSTR prefix, CString& path) {
    // The folder must be among existingPaths in its folded form.
    if (!existingPaths.count(Fold(folder))) {
        lastError = ERROR_DIRECTORY;
        return FALSE;
    }
    char name[32];
    // Three characters of the prefix at most, then the counter in hexadecimal: "abcd" with a count
    // of 11 gives "abcB.tmp".
    std::snprintf(name, sizeof name, "%.3s%X.tmp", prefix, ++tempFilesMade);
    std::string base = folder;
    // Adds a backslash only where the folder does not end with one, so "C:\" does not get two.
    path = base + (base.empty() || base.back() != '\\' ? "\\" : "") + name;
    // Creates the file empty, as the real function does to reserve the name.
    files[path.str()].clear();
    return TRUE;
}

BOOL SimHost::MoveFileExA(LPCSTR from, LPCSTR to) {
    // A target held open fails the move before anything changes, so the source keeps its contents.
    if (heldOpen.count(to)) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    auto it = files.find(from);
    if (it == files.end()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    // The contents are taken out before the old entry is erased and stored only afterwards, so a
    // move onto the same name keeps the file. An existing target is replaced.
    std::string content = std::move(it->second);
    files.erase(it);
    files[to] = std::move(content);
    return TRUE;
}

BOOL SimHost::DeleteFileA(LPCSTR path) {
    if (files.erase(path)) return TRUE;
    lastError = ERROR_FILE_NOT_FOUND;
    return FALSE;
}

CStringArray SimHost::ListFolderA(LPCSTR folder) {
    std::map<std::string, std::string> names; // folded -> as first seen; files before existingPaths
    // The folder is expected without a backslash at its end. With one added here, "C:\a" does not
    // take in files of "C:\ab".
    const std::string prefix = Fold(folder) + "\\";
    auto consider = [&](const std::string& path) {
        if (Fold(path).compare(0, prefix.size(), prefix) != 0) return;
        // Folding keeps the length, so the folded prefix can be cut from the path in its own
        // spelling.
        std::string rest = path.substr(prefix.size());
        // A further backslash means that the path lies deeper; it is left out, and no sub-folder
        // is reported for it. emplace keeps the first spelling when a name comes twice.
        if (!rest.empty() && rest.find('\\') == std::string::npos) names.emplace(Fold(rest), rest);
    };
    for (const auto& file : files) consider(file.first);
    for (const std::string& path : existingPaths) consider(path);
    CStringArray list;
    // The map is sorted by folded name, so the list comes out in that order whatever order the
    // paths were added in.
    for (const auto& name : names) list.push_back(name.second);
    return list;
}

HANDLE SimHost::GetStdHandle(DWORD which) {
    // What the program writes to its standard handles gathers in files under these names, where a
    // test can read it.
    const char* name = which == STD_OUTPUT_HANDLE ? "<stdout>" : which == STD_ERROR_HANDLE ? "<stderr>" : nullptr;
    if (!name) return nullptr;
    // The same stream gives the same handle on each call.
    for (const auto& open : m_openFiles)
        if (open.second == name) return open.first;
    // Not counted among the open files: the program does not close its standard handles.
    HANDLE handle = reinterpret_cast<HANDLE>(m_nextHandle += 4);
    m_openFiles[handle] = name;
    return handle;
}

namespace {

#ifndef _WIN32
std::string CodePageName(unsigned codePage) { return "CP" + std::to_string(codePage); }

// Converts with iconv; a byte sequence that the code page does not map ends the text there.
std::string Iconv(const char* to, const char* from, const std::string& in) {
    // iconv takes the target first and the source second.
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert this code page");
    // Four bytes of room for each input byte hold a wchar_t of four bytes as well as the UTF-8
    // form, so the output cannot run short.
    std::string source = in, out(in.size() * 4 + 4, '\0');
    char* inPointer = source.data();
    char* outPointer = out.data();
    size_t inLeft = source.size(), outLeft = out.size();
    // The result is not looked at: on a bad sequence iconv stops, and what it converted before
    // that is kept.
    iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    // outLeft is the room not used, so the rest is the length written.
    out.resize(out.size() - outLeft);
    return out;
}
#endif

} // namespace

std::wstring SimHost::AnsiToWide(LPCSTR text) {
    // The mutex is taken because the conversion reads the host's code page; as it is recursive,
    // methods that hold it already may convert text too.
    std::lock_guard<std::recursive_mutex> lock(mutex);
#ifdef _WIN32
    // The simulated code page, not the system's: the conversion tables are the platform's own.
    std::wstring wide(std::strlen(text) + 1, L'\0');
    int length = MultiByteToWideChar(codePage, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    // The length counts the zero, as the text was passed with -1, so one is taken off. A failed
    // conversion gives an empty string.
    wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return wide;
#else
    std::string bytes = Iconv("WCHAR_T", CodePageName(codePage).c_str(), text);
    // The converted bytes are the memory of wchar_t values, so the count is the byte length
    // divided by the size of one.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
#endif
}

CString SimHost::WideToAnsi(const std::wstring& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
#ifdef _WIN32
    // The first call only measures. The length is passed outright, so no zero is counted and zeros
    // inside the text are kept.
    int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string ansi(static_cast<size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length, nullptr, nullptr);
    return ansi;
#else
    // A character that the code page cannot hold becomes '?', its default character, as the platform makes it.
    iconv_t converter = iconv_open(CodePageName(codePage).c_str(), "WCHAR_T");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert this code page");
    std::string source(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    std::string out(text.size() * 4 + 4, '\0');
    char* inPointer = source.data();
    char* outPointer = out.data();
    size_t inLeft = source.size(), outLeft = out.size();
    // iconv returns -1 when it meets a character that it cannot convert and leaves inPointer at
    // it. In code page 1252, a Greek alpha between "a" and "b" gives "a?b".
    while (inLeft > 0 && iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
        // Only a character without a mapping is replaced; other errors, or no room left, end the
        // text here.
        if (errno != EILSEQ || outLeft == 0) break;
        // Skips one character on the input side, without which the loop would stop at the same
        // place for ever.
        inPointer += sizeof(wchar_t), inLeft -= sizeof(wchar_t);
        *outPointer++ = '?', --outLeft;
    }
    iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
#endif
}

// The platform's mapping where there is one (Windows, under Wine); natively the C library's in its UTF-8 locale,
// which agrees with the invariant mapping for the letters that tests use.
std::wstring SimHost::UpperCaseInvariant(const std::wstring& text) {
    std::wstring upper(text);
#ifdef _WIN32
    // LCMapStringW does not accept a source length of 0, and an empty text needs no mapping
    // anyway.
    if (!text.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), &upper[0],
                     static_cast<int>(upper.size()));
#else
    // Made once and kept until the program ends. Where the system lacks this locale the pointer is
    // null and the text stays as it is.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    for (wchar_t& c : upper)
        c = utf8 ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), utf8)) : c;
#endif
    return upper;
}

std::string SimHost::AnsiToUtf8(LPCSTR text) {
#ifdef _WIN32
    // There is no direct way from a code page to UTF-8 on Windows, so the text goes through
    // UTF-16.
    std::wstring wide = AnsiToWide(text);
    std::string out(wide.size() * 4 + 1, '\0');
    // The length again includes the zero, which the resize below takes off.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr,
                                     nullptr);
    out.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return out;
#else
    return Iconv("UTF-8", CodePageName(codePage).c_str(), text);
#endif
}

BOOL SimHost::CloseHandle(HANDLE handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Processes are tried first. erase returns how many entries went, so closing a handle twice
    // ends in the error at the bottom.
    if (openProcessHandles.erase(handle)) {
        g_processHandles.erase(handle);
        return TRUE;
    }
    if (m_openFiles.erase(handle)) {
        m_readPositions.erase(handle);
        --openFiles;
        // Even a failing close releases the handle and lowers the count, so the caller must not
        // close it again. Code that ignores this result misses the lost data that the error stands
        // for.
        if (!closeFails) return TRUE;
        lastError = ERROR_DISK_FULL;
        return FALSE;
    }
    lastError = kErrorInvalidHandle;
    return FALSE;
}

HANDLE SimHost::CreateFileA(LPCSTR path) {
    // createError fails any creation and wins over the sharing violation of a file that is held
    // open.
    if (createError || heldOpen.count(path)) {
        lastError = createError ? createError : ERROR_SHARING_VIOLATION;
        return INVALID_HANDLE_VALUE;
    }
    // Creates the file, or empties one that exists, at once and before the first write.
    files[path].clear();
    HANDLE handle = reinterpret_cast<HANDLE>(m_nextHandle += 4);
    m_openFiles[handle] = path;
    ++openFiles;
    return handle;
}

BOOL SimHost::WriteFile(HANDLE file, const void* data, DWORD size) {
    auto it = m_openFiles.find(file);
    if (it == m_openFiles.end()) {
        lastError = kErrorInvalidHandle;
        return FALSE;
    }
    if (writeThrows) {
        // Reset before the throw, so one write fails and later ones, such as those of a clean-up,
        // work again.
        writeThrows = false;
        throw std::runtime_error("simulated failure that is no file error");
    }
    std::string& content = files[it->second];
    // writeLimit bounds the size of the whole file and not of one write. With a limit of 10 and 8
    // bytes present, a write of 5 appends 2 and fails as on a full disk.
    size_t room = writeLimit > content.size() ? writeLimit - content.size() : 0;
    content.append(static_cast<const char*>(data), std::min<size_t>(room, size));
    if (room >= size) return TRUE;
    lastError = ERROR_DISK_FULL;
    return FALSE;
}

CString SimHost::FormatTime(int64_t, LPCSTR format) {
    timeFormats.push_back(format);
    // The time given is ignored: the test sets the texts for the user's locale and for the C
    // locale, and the format is only recorded.
    return userLocale ? timeText : cLocaleTimeText;
}

BOOL SimHost::IsLeadByte(BYTE c) {
    // The bytes that begin a double-byte character in code page 932, in two ranges with the
    // single-byte katakana between them; 936 has one range. Other code pages have none.
    if (codePage == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return codePage == 936 && c >= 0x81 && c <= 0xFE;
}

namespace {

// The full-width capitals A..Z and small letters a..z of a double-byte code page; 0 where it has none.
struct FullWidthLetters {
    unsigned capitalA, smallA;
};

FullWidthLetters FullWidthOf(unsigned codePage) {
    if (codePage == 932) return {0x8260, 0x8281};
    if (codePage == 936) return {0xA3C1, 0xA3E1};
    return {0, 0};
}

} // namespace

unsigned SimHost::DoubleByteToLower(unsigned c) {
    // c is the whole character with the lead byte on top. In code page 932, 0x8261 is one after
    // the capital A and becomes 0x8282, one after the small a.
    FullWidthLetters letters = FullWidthOf(codePage);
    return letters.capitalA && c >= letters.capitalA && c < letters.capitalA + 26 ? c - letters.capitalA + letters.smallA
                                                                                  : c;
}

unsigned SimHost::DoubleByteToUpper(unsigned c) {
    FullWidthLetters letters = FullWidthOf(codePage);
    // The test of smallA comes first, because 0 means that the code page has no such letters and a
    // small c would fall into the range from 0 to 25.
    return letters.smallA && c >= letters.smallA && c < letters.smallA + 26 ? c - letters.smallA + letters.capitalA : c;
}

int SimHost::ToLower(int c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    // Beyond ASCII only code page 1252 is known, and only when the user's locale is set; the C
    // locale maps ASCII letters alone.
    if (codePage != 1252 || !userLocale) return c;
    // 0xD7 is the multiplication sign, which lies among the capitals but is no letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    // The capitals that 1252 adds below 0xA0 lie 0x10 before their small forms, while those above
    // lie 0x20 before.
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;
    // The capital Y with diaeresis stands apart from its small form at 0xFF, so it fits neither
    // distance.
    if (c == 0x9F) return 0xFF;
    return c;
}

int SimHost::ToUpper(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (codePage != 1252 || !userLocale) return c;
    // 0xF7 is the division sign. 0xDF, the sharp s, has no capital in 1252 and lies outside the
    // range.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 0x10;
    if (c == 0xFF) return 0x9F;
    return c;
}

int SimHost::MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Notes whether each list was drawing when the box appeared, so a test can catch a message
    // shown while redraw is off. Without any list this is true.
    bool listsDrawing = std::all_of(m_lists.begin(), m_lists.end(), [](const List& list) { return list.redraw; });
    messages.push_back({text, caption, type, owner, listsDrawing});
    return IDOK;
}

int SimHost::GetSaveFileNameA(HWND owner, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CString& path,
                              int& filterIndex) {
    // The filter index is recorded as the program proposed it, before the answer below overwrites
    // it.
    saveRequests.push_back({defaultExt, fileName, filter, flags, owner, filterIndex});
    // When the dialog is cancelled, path and filterIndex stay as the caller set them.
    if (saveDialogResult != IDOK) return saveDialogResult;
    path = savePath;
    filterIndex = saveFilterIndex;
    return IDOK;
}

HWND SimHost::CreateList(std::vector<std::string> columns, bool hasHeader) {
    List list;
    list.columns = std::move(columns);
    list.hasHeader = hasHeader;
    m_lists.push_back(std::move(list));
    // The handle is the position in m_lists, so lists are only added there and keep their handles.
    return ListHandle(m_lists.size() - 1);
}

SimHost::List& SimHost::ListOf(HWND list) {
    // A handle below the range wraps round to a huge index, so the check below catches it as well
    // as one that is too high.
    size_t index = reinterpret_cast<uintptr_t>(list) - 0x10000;
    if (index >= m_lists.size()) throw std::out_of_range("no such simulated list");
    return m_lists[index];
}

// at() throws for a header handle outside the range, just as ListOf does for a list.
SimHost::List& SimHost::ListOfHeader(HWND header) { return m_lists.at(reinterpret_cast<uintptr_t>(header) - 0x20000); }

BOOL SimHost::ListDeleteAllItems(HWND handle) {
    List& list = ListOf(handle);
    // Counts only when rows were there and drawing was on, that is, when a user would have seen
    // the list go empty.
    list.emptiedDrawing += list.redraw && !list.rows.empty();
    list.rows.clear();
    list.images.clear();
    list.selected.clear();
    // The focus goes with the rows, or it would name a row that no longer exists.
    list.focused = -1;
    return TRUE;
}

void SimHost::ListSetRedraw(HWND handle, BOOL redraw) {
    List& list = ListOf(handle);
    // Only the change from off to on counts as a repaint; switching on twice counts once.
    list.repaints += redraw && !list.redraw;
    list.redraw = redraw != FALSE;
}

HWND SimHost::ListGetHeader(HWND list) {
    // The header has the list's own index in the range of header handles; ListOfHeader goes back
    // the same way.
    return ListOf(list).hasHeader ? HeaderHandle(reinterpret_cast<uintptr_t>(list) - 0x10000) : nullptr;
}

BOOL SimHost::HeaderSetItemText(HWND header, int item, LPCSTR text) {
    List& list = ListOfHeader(header);
    if (item < 0 || static_cast<size_t>(item) >= list.columns.size()) return FALSE;
    list.columns[static_cast<size_t>(item)] = text;
    return TRUE;
}

int SimHost::ListInsertColumn(HWND handle, int column, LPCSTR title, int width) {
    List& list = ListOf(handle);
    // A negative index means the front, one beyond the end means the end.
    size_t at = std::min<size_t>(static_cast<size_t>(std::max(column, 0)), list.columns.size());
    list.columns.insert(list.columns.begin() + static_cast<long>(at), title);
    // The list may have been made without widths, so the old columns are given theirs first.
    // columns already contains the new one, hence the -1.
    list.widths.resize(list.columns.size() - 1, 0);
    list.widths.insert(list.widths.begin() + static_cast<long>(at), width);
    // Existing rows get an empty cell at the same place, so that their texts stay under their own
    // columns.
    for (auto& row : list.rows) row.insert(row.begin() + static_cast<long>(at), std::string());
    if (!list.sortArrows.empty()) list.sortArrows.insert(list.sortArrows.begin() + static_cast<long>(at), 0);
    // As the control does: the new column is shown at its index, the others keep their order.
    if (!list.order.empty()) {
        // Columns from the new index on have moved up by one. The order 2, 0, 1 with a column
        // inserted at 1 becomes 3, 0, 2 and then, with the new one, 3, 1, 0, 2.
        for (int& index : list.order)
            index += index >= static_cast<int>(at);
        list.order.insert(list.order.begin() + static_cast<long>(std::min(at, list.order.size())),
                          static_cast<int>(at));
    }
    return static_cast<int>(at);
}

int SimHost::ListInsertItem(HWND handle, int item, LPCSTR text, int image) {
    List& list = ListOf(handle);
    // failInsert simulates a control that cannot take a row; the list stays unchanged.
    if (list.failInsert || item < 0) return -1;
    size_t at = std::min<size_t>(static_cast<size_t>(item), list.rows.size());
    // At least one cell, so that the text below has a place even in a list without columns.
    std::vector<std::string> row(std::max<size_t>(list.columns.size(), 1));
    row[0] = text;
    list.rows.insert(list.rows.begin() + static_cast<long>(at), row);
    list.images.insert(list.images.begin() + static_cast<long>(at), image);
    // selected may be shorter than the rows, as only ListSetItemState fills it up; rows beyond its
    // end count as not selected.
    if (at <= list.selected.size()) list.selected.insert(list.selected.begin() + static_cast<long>(at), false);
    // Counts rows added while drawing was on, which a filling routine avoids by switching it off.
    list.rowsInsertedDrawing += list.redraw;
    return static_cast<int>(at);
}

BOOL SimHost::ListSetItemText(HWND handle, int item, int subItem, LPCSTR text) {
    List& list = ListOf(handle);
    if (item < 0 || static_cast<size_t>(item) >= list.rows.size()) return FALSE;
    auto& row = list.rows[static_cast<size_t>(item)];
    // The bound is the row's own length, which need not be the number of columns.
    if (subItem < 0 || static_cast<size_t>(subItem) >= row.size()) return FALSE;
    row[static_cast<size_t>(subItem)] = text;
    return TRUE;
}

int SimHost::ListGetNextItem(HWND handle, int start, UINT flags) {
    const List& list = ListOf(handle);
    // A message to a destroyed window returns 0, which looks like row 0 here. A caller that loops
    // until it gets -1 must therefore notice in another way that the list is gone.
    if (list.gone) return 0;
    // The search begins behind start, so a caller passes -1 first and then each row it was given.
    for (size_t next = start < 0 ? 0 : static_cast<size_t>(start) + 1; next < list.rows.size(); ++next) {
        // When both flags are set, a row must be selected and have the focus too.
        if ((flags & LVNI_SELECTED) && !(next < list.selected.size() && list.selected[next])) continue;
        if ((flags & LVNI_FOCUSED) && static_cast<int>(next) != list.focused) continue;
        return static_cast<int>(next);
    }
    return -1;
}

BOOL SimHost::ListSetItemState(HWND handle, int item, UINT state, UINT mask) {
    List& list = ListOf(handle);
    // A negative item means all rows and passes; only an index beyond the end fails.
    if (item >= 0 && static_cast<size_t>(item) >= list.rows.size()) return FALSE;
    // Brings selected up to one entry per row before the loop below writes into it.
    list.selected.resize(list.rows.size(), false);
    // Only one row can have the focus, so it is not set or cleared for all rows at once.
    if ((mask & LVIS_FOCUSED) && item >= 0) {
        if (state & LVIS_FOCUSED)
            list.focused = item;
        else if (list.focused == item)
            list.focused = -1;
    }
    // A state bit counts only when mask names it; without this the selection would be lost when
    // only the focus is meant.
    if (!(mask & LVIS_SELECTED)) return TRUE;
    for (size_t i = 0; i < list.rows.size(); ++i)
        if (item < 0 || static_cast<size_t>(item) == i) list.selected[i] = (state & LVIS_SELECTED) != 0;
    return TRUE;
}

BOOL SimHost::ListDeleteItem(HWND handle, int item) {
    List& list = ListOf(handle);
    if (list.gone || item < 0 || static_cast<size_t>(item) >= list.rows.size()) return FALSE;
    const long at = item;
    list.rows.erase(list.rows.begin() + at);
    list.images.erase(list.images.begin() + at);
    if (static_cast<size_t>(item) < list.selected.size()) list.selected.erase(list.selected.begin() + at);
    // A deleted row takes the focus with it. The next line moves the focus up when it was on a
    // later row, and leaves -1 alone.
    if (list.focused == item) list.focused = -1;
    if (list.focused > item) --list.focused;
    return TRUE;
}

BOOL SimHost::ListEnsureVisible(HWND handle, int item) {
    List& list = ListOf(handle);
    if (item < 0 || static_cast<size_t>(item) >= list.rows.size()) return FALSE;
    // Only the last row asked for is kept, for the test to look at.
    list.visible = item;
    return TRUE;
}

BOOL SimHost::ListDeleteColumn(HWND handle, int column) {
    List& list = ListOf(handle);
    if (column < 0 || static_cast<size_t>(column) >= list.columns.size()) return FALSE;
    const long at = column;
    list.columns.erase(list.columns.begin() + at);
    // Widths, arrows and cells may be shorter than the columns, so each is checked before its
    // entry is removed.
    if (static_cast<size_t>(column) < list.widths.size()) list.widths.erase(list.widths.begin() + at);
    if (static_cast<size_t>(column) < list.sortArrows.size()) list.sortArrows.erase(list.sortArrows.begin() + at);
    for (auto& row : list.rows)
        if (static_cast<size_t>(column) < row.size()) row.erase(row.begin() + at);
    if (!list.order.empty()) {
        // Takes the column out of the display order and then closes the gap in the numbers: 3, 1,
        // 0, 2 without column 1 becomes 3, 0, 2 and then 2, 0, 1.
        list.order.erase(std::remove(list.order.begin(), list.order.end(), column), list.order.end());
        for (int& index : list.order)
            index -= index > column;
    }
    return TRUE;
}

int SimHost::ListGetColumnWidth(HWND handle, int column) {
    // A column without a known width, or outside the list, gives 0.
    const List& list = ListOf(handle);
    return column >= 0 && static_cast<size_t>(column) < list.widths.size() ? list.widths[static_cast<size_t>(column)]
                                                                           : 0;
}

BOOL SimHost::ListSetColumnWidth(HWND handle, int column, int width) {
    List& list = ListOf(handle);
    if (column < 0 || static_cast<size_t>(column) >= list.columns.size()) return FALSE;
    // The widths may not have been set yet; those still missing become 0.
    list.widths.resize(list.columns.size(), 0);
    list.widths[static_cast<size_t>(column)] = width;
    return TRUE;
}

std::vector<int> SimHost::ListGetColumnOrder(HWND handle) {
    const List& list = ListOf(handle);
    // An empty order means that the columns were never moved, so they are shown by index.
    if (!list.order.empty()) return list.order;
    std::vector<int> order(list.columns.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    return order;
}

BOOL SimHost::ListSetColumnOrder(HWND handle, const std::vector<int>& order) {
    List& list = ListOf(handle);
    // Only an order that names each column once is accepted: sorted, it must read 0, 1, 2 and so
    // on. 0, 0, 1 fails at the second place, and an order that is too short fails at the size
    // check.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != static_cast<int>(i)) return FALSE;
    if (sorted.size() != list.columns.size()) return FALSE;
    list.order = order;
    return TRUE;
}

// Null when there is no such value; the pointer refers to the host's own record.
const SimHost::RegistryValue* SimHost::UserValue(const std::string& key, const std::string& name) const {
    auto found = userRegistry.find(RegistryName(key, name));
    return found == userRegistry.end() ? nullptr : &found->second;
}

BOOL SimHost::ReadUserString(LPCSTR key, LPCSTR name, CString& value) {
    // registryFails makes each value look absent, so the program falls back as it would for a
    // first start.
    const RegistryValue* found = registryFails ? nullptr : UserValue(key, name);
    if (!found || found->type != REG_SZ || found->data.size() > kMaxUserString) return FALSE;
    // A string stored without its final zero is refused, and so is one with no data at all. value
    // stays as the caller set it.
    if (found->data.empty() || found->data.back() != '\0') return FALSE;
    // The final zero belongs to the stored data but not to the text.
    value = CString(found->data.data(), found->data.size() - 1);
    return TRUE;
}

BOOL SimHost::WriteUserString(LPCSTR key, LPCSTR name, LPCSTR value) {
    if (registryFails) return FALSE;
    SetUserString(key, name, value);
    return TRUE;
}

BOOL SimHost::ReadUserDword(LPCSTR key, LPCSTR name, DWORD& value) {
    const RegistryValue* found = registryFails ? nullptr : UserValue(key, name);
    // A value of the right type but the wrong size is refused too, as memcpy would read past its
    // end or leave part of it out.
    if (!found || found->type != REG_DWORD || found->data.size() != sizeof(DWORD)) return FALSE;
    std::memcpy(&value, found->data.data(), sizeof value);
    return TRUE;
}

BOOL SimHost::WriteUserDword(LPCSTR key, LPCSTR name, DWORD value) {
    if (registryFails) return FALSE;
    // Stored as raw bytes in the machine's order, the same form that ReadUserDword copies back.
    userRegistry[RegistryName(key, name)] = {REG_DWORD,
                                             std::string(reinterpret_cast<const char*>(&value), sizeof value)};
    return TRUE;
}

BOOL SimHost::ListSetItemImage(HWND handle, int item, int image) {
    List& list = ListOf(handle);
    // A list that is gone has no rows left to change, though the test can still look at what it
    // held.
    if (list.gone || item < 0 || static_cast<size_t>(item) >= list.images.size()) return FALSE;
    list.images[static_cast<size_t>(item)] = image;
    return TRUE;
}

BOOL SimHost::HeaderSetSortArrow(HWND header, int item, int arrow) {
    List& list = ListOfHeader(header);
    if (item < 0 || static_cast<size_t>(item) >= list.columns.size()) return FALSE;
    // The vector starts empty and is filled up on first use. Setting one arrow leaves the others
    // alone, so the program must clear the old one itself.
    list.sortArrows.resize(list.columns.size(), 0);
    list.sortArrows[static_cast<size_t>(item)] = arrow;
    return TRUE;
}

BOOL SimHost::SetClipboardText(HWND owner, LPCSTR text) {
    // A failing call leaves the former text in place.
    if (clipboardFails) return FALSE;
    clipboardOwner = owner;
    clipboardText = text;
    // Both forms are kept, so a test can check the characters as well as the bytes of the code
    // page.
    clipboardWide = AnsiToWide(text);
    return TRUE;
}

void SimHost::ListGetItemText(HWND handle, int item, int subItem, CString& text) {
    List& list = ListOf(handle);
    // Emptied first, so that a missing row or cell gives an empty text and not what the caller had
    // there.
    text.Empty();
    if (list.gone || item < 0 || static_cast<size_t>(item) >= list.rows.size()) return;
    const auto& row = list.rows[static_cast<size_t>(item)];
    if (subItem >= 0 && static_cast<size_t>(subItem) < row.size()) text = row[static_cast<size_t>(subItem)];
}

// ---- wtsapi32.dll, which needs the host's private lists ----

namespace {

// Only passes on to the host, whose private lists hold the records.
BOOL WINAPI SimWTSEnumerateProcessesA(HANDLE, DWORD, DWORD, WTS_PROCESS_INFOA** list, DWORD* count) {
    return SimHost::Current().EnumerateWts(list, count);
}

void WINAPI SimWTSFreeMemory(void* memory) { SimHost::Current().FreeWts(memory); }

} // namespace

BOOL SimHost::EnumerateWts(WTS_PROCESS_INFOA** list, DWORD* count) {
    // Fails before count is written.
    if (wtsFails) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    *count = static_cast<DWORD>(wtsRecords.size());
    // The count stays set beside the null list, so a caller must check the pointer and not the
    // count alone.
    if (wtsNullList) {
        *list = nullptr;
        return TRUE;
    }
    m_wtsLists.emplace_back();
    WtsList& held = m_wtsLists.back();
    // The records point into these strings. Without the reserve, the vector would move them as it
    // grows, and a short name, which a string may keep inside itself, would leave its record
    // pointing at freed memory.
    held.names.reserve(wtsRecords.size());
    held.records.reserve(wtsRecords.size() + 1); // never a null list, even when it is empty
    for (const WtsRecord& r : wtsRecords) {
        // One entry for each record, even without a name, so that back() is the current one.
        held.names.push_back(r.name.value_or(std::string()));
        WTS_PROCESS_INFOA info;
        std::memset(&info, 0, sizeof info);
        info.SessionId = 1;
        info.ProcessId = r.pid;
        // A record without a name has a null pointer, which is not the same as an empty name; the
        // program must cope with both.
        info.pProcessName = r.name ? &held.names.back()[0] : nullptr;
        held.records.push_back(info);
    }
    *list = held.records.data();
    ++wtsOutstandingLists;
    return TRUE;
}

void SimHost::FreeWts(void* memory) {
    // Counts each call, also one with null or an unknown pointer, which has no further effect.
    ++wtsFreeCalls;
    for (auto it = m_wtsLists.begin(); it != m_wtsLists.end(); ++it)
        if (it->records.data() == memory) {
            m_wtsLists.erase(it);
            --wtsOutstandingLists;
            return;
        }
}

#ifndef _WIN32
// Natively there is no real host: code that runs without a simulated one installed is a test's mistake.
Host& DefaultHost() { return SimHost::Current(); }
#endif
