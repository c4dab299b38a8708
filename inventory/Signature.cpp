/*
 * Gives each inventory row a verdict on its file's signature and, where the signature holds, the
 * signer's name. The embedded signature is verified first; when that ends in kUnsigned, the file
 * is hashed and a system catalog holding the hash is verified in its place. Both routes take a
 * WINTRUST_DATA from Request, add their own subject to it and run it through Verify, which opens
 * and closes the provider state around reading the name. Verdict then turns the status code into
 * the CSignature that lands in the row.
 */
#include "inventory/Signature.h"

#include "inventory/Inventory.h"
#include "platform/Host.h"
#include "platform/WinTrustApi.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// WINTRUST_ACTION_GENERIC_VERIFY_V2: Authenticode, for files and for catalog members alike.
GUID kGenericVerifyV2 = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

// A verification without user interface. Revocation is not checked: that would go out to the network for
// every file; a certificate that the system already knows to be revoked or distrusted still fails.
WINTRUST_DATA Request(DWORD choice) {
    // The caller must still set the union pointer that matches choice, pFile or pCatalog; zeroing
    // leaves it and the state handle null until then.
    WINTRUST_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = choice;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    return data;
}

// The signer's name from the state of a successful verification.
CString SignerName(CWinTrustApi& api, HANDLE state) {
    // Each step needs the result of the one before, so a null anywhere leaves name empty. The file
    // then still counts as signed, with an empty detail.
    CRYPT_PROVIDER_DATA* provider = api.WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? api.WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? api.WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    char name[256] = "";
    if (cert && cert->pCert)
        api.CertGetNameStringA(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    return name;
}

// Codes that leave the switch by break end as kInvalid with the detail set in their case; the
// others return with a status of their own.
CSignature Verdict(LONG status, const CString& signer) {
    CSignature signature;
    switch (status) {
    case 0:
        signature.status = CSignature::kSigned;
        signature.detail = signer;
        return signature;
    // A file of a kind that cannot carry a signature counts as unsigned rather than as an error,
    // so that VerifySignature goes on to ask the catalogs.
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
        signature.status = CSignature::kUnsigned;
        return signature;
    case TRUST_E_BAD_DIGEST:
        signature.detail = "hash mismatch";
        break;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        signature.detail = "untrusted root";
        break;
    case CERT_E_EXPIRED:
        signature.detail = "expired";
        break;
    case CERT_E_REVOKED:
    case CRYPT_E_REVOKED:
        signature.detail = "revoked";
        break;
    case TRUST_E_EXPLICIT_DISTRUST:
        signature.detail = "explicitly distrusted";
        break;
    // A signature block that is there but damaged is a verdict on the file, not a failure of the check.
    case TRUST_E_CERT_SIGNATURE:
    case CRYPT_E_BAD_MSG:
        signature.detail = "corrupted signature";
        break;
    default:
        signature.status = CSignature::kError;
        // The cast prints the negative LONG as the usual hexadecimal code:
        // TRUST_E_PROVIDER_UNKNOWN reads 0x800B0001.
        signature.detail.Format("WinVerifyTrust returned 0x%08X", static_cast<unsigned>(status));
        return signature;
    }
    signature.status = CSignature::kInvalid;
    return signature;
}

// Runs one verification and always releases its state.
CSignature Verify(CWinTrustApi& api, WINTRUST_DATA& data) {
    LONG status = api.WinVerifyTrust(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &kGenericVerifyV2, &data);
    // The name has to be read before the close below, which frees the state it comes from. The
    // close's own result is dropped, so that status stays that of the verification.
    CString signer = status == 0 ? SignerName(api, data.hWVTStateData) : CString();
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    api.WinVerifyTrust(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &kGenericVerifyV2, &data);
    return Verdict(status, signer);
}

// The file's hash as the catalogs know it; empty when it cannot be had.
std::vector<BYTE> CatalogHash(CWinTrustApi& api, const CString& path) {
    Host& host = TheHost();
    HANDLE file = host.OpenFileForReadA(path);
    if (file == INVALID_HANDLE_VALUE) return {};
    DWORD size = 0;
    std::vector<BYTE> hash;
    // Without a buffer the call only asks for the hash's length. Its return value is not looked
    // at: size, which starts at 0, decides, and a length outside 1 to 1024 leaves the hash empty.
    api.CryptCATAdminCalcHashFromFileHandle(file, &size, nullptr, 0);
    if (size > 0 && size <= 1024) {
        hash.resize(size);
        if (!api.CryptCATAdminCalcHashFromFileHandle(file, &size, hash.data(), 0))
            hash.clear();
        else
            hash.resize(size);
    }
    host.CloseHandle(file);
    return hash;
}

// The catalog member's tag: the hash in upper-case hexadecimal.
std::wstring MemberTag(const std::vector<BYTE>& hash) {
    std::wstring tag;
    for (BYTE b : hash) {
        // The high half of the byte comes first: 0x3F gives 3 and then 15, so "3F". A hash of 20
        // bytes becomes a tag of 40 characters.
        const char* digits = "0123456789ABCDEF";
        tag += static_cast<wchar_t>(digits[b >> 4]);
        tag += static_cast<wchar_t>(digits[b & 15]);
    }
    return tag;
}

// A file without a signature of its own: the verdict of the first catalog that holds its hash. FALSE when
// no catalog does.
bool VerifyByCatalog(CWinTrustApi& api, const CString& path, const std::wstring& widePath, CSignature& signature) {
    HCATADMIN admin = nullptr;
    if (!api.CryptCATAdminAcquireContext(&admin, nullptr, 0)) return false;
    bool found = false;
    std::vector<BYTE> hash = CatalogHash(api, path);
    // An empty hash skips the lookup; the null at the end, in place of a previous catalog, asks
    // for the first match.
    HCATINFO catalog = hash.empty() ? nullptr
                                    : api.CryptCATAdminEnumCatalogFromHash(admin, hash.data(),
                                                                           static_cast<DWORD>(hash.size()), 0, nullptr);
    if (catalog) {
        CATALOG_INFO info;
        std::memset(&info, 0, sizeof info);
        info.cbStruct = sizeof info;
        if (api.CryptCATCatalogInfoFromContext(catalog, &info, 0)) {
            std::wstring tag = MemberTag(hash);
            WINTRUST_CATALOG_INFO member;
            std::memset(&member, 0, sizeof member);
            member.cbStruct = sizeof member;
            // member only borrows its pointers: info, tag, widePath and hash must all stay alive
            // and unchanged until Verify returns.
            member.pcwszCatalogFilePath = info.wszCatalogFile;
            member.pcwszMemberTag = tag.c_str();
            member.pcwszMemberFilePath = widePath.c_str();
            member.pbCalculatedFileHash = hash.data();
            member.cbCalculatedFileHash = static_cast<DWORD>(hash.size());
            WINTRUST_DATA data = Request(WTD_CHOICE_CATALOG);
            data.pCatalog = &member;
            signature = Verify(api, data);
            // Set whatever the verdict is, so a catalog that fails verification also replaces the
            // "unsigned" result. When the catalog's path cannot be had, found stays false and the
            // embedded verdict stands.
            found = true;
        }
        // The catalog context was obtained through admin, so it is released before admin is.
        api.CryptCATAdminReleaseCatalogContext(admin, catalog, 0);
    }
    api.CryptCATAdminReleaseContext(admin, 0);
    return found;
}

} // namespace

CSignature VerifySignature(CWinTrustApi& api, const CString& path) {
    if (!api.m_pfnWinVerifyTrust) {
        CSignature signature;
        signature.status = CSignature::kError;
        signature.detail = "wintrust.dll is not available";
        return signature;
    }
    Host& host = TheHost();
    // Asked before the verification so that a missing file gets a plain reason instead of a status
    // code.
    if (host.GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        CSignature signature;
        signature.status = CSignature::kError;
        signature.detail = "file not found";
        return signature;
    }
    std::wstring widePath = host.AnsiToWide(path);
    WINTRUST_FILE_INFO file;
    std::memset(&file, 0, sizeof file);
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath.c_str();
    WINTRUST_DATA data = Request(WTD_CHOICE_FILE);
    data.pFile = &file;
    CSignature embedded = Verify(api, data);
    CSignature byCatalog;
    // Only kUnsigned leads to the catalogs: an embedded signature with, say, a hash mismatch stays
    // invalid even if a catalog holds the file's hash.
    if (embedded.status == CSignature::kUnsigned && VerifyByCatalog(api, path, widePath, byCatalog)) return byCatalog;
    return embedded;
}

void VerifyRows(CInventory& inventory) {
    // One api object serves the whole loop. A file that cannot be checked gets a kError verdict in
    // its own row, and the loop goes on.
    CWinTrustApi api;
    for (CInventoryRow& row : inventory.m_rows)
        row.signature = VerifySignature(api, inventory.NativePath(row.path));
}
