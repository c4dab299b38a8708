// The signature check: WinVerifyTrust on the embedded signature, else on the system's catalogs, on a few threads.

#include "checks/Signature.h"

#include "checks/ImageHash.h"
#include "checks/SigningChain.h"
#include "inventory/Inventory.h"
#include "platform/BCryptApi.h"
#include "platform/Crypt32Api.h"
#include "platform/Host.h"
#include "platform/WinTrustApi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

namespace {

// WINTRUST_ACTION_GENERIC_VERIFY_V2: Authenticode, for files and for catalog members alike.
GUID kGenericVerifyV2 = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

// BCRYPT_SHA256_ALGORITHM: the catalogs whose members are listed by their SHA-256 image hash.
const WCHAR kSha256Algorithm[] = {'S', 'H', 'A', '2', '5', '6', 0};

// The extended key usages that Microsoft's own signing certificates carry.
const char kWindowsComponentUsage[] = "1.3.6.1.4.1.311.10.3.6"; // Windows System Component Verification
const char kHardwareDriverUsage[] = "1.3.6.1.4.1.311.10.3.5";   // Windows Hardware Driver Verification

// A verification without user interface and without the network. Revocation is not checked at all
// (WTD_REVOCATION_CHECK_NONE): that would go out to the network for every file, or wait for it; a certificate
// that the system distrusts explicitly (its Disallowed store) still fails, a revoked one does not. URLs that a
// chain names (issuers' certificates) are taken from the cache only: an offline machine would otherwise wait on
// every such file.
WINTRUST_DATA Request(DWORD choice) {
    WINTRUST_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = choice;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    return data;
}

// The leaf's subject common name.
CString CommonName(CCrypt32Api& api, PCCERT_CONTEXT cert) {
    char name[256] = "";
    api.CertGetNameStringA(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), name, sizeof name);
    return name;
}

bool HasUsage(CCrypt32Api& api, PCCERT_CONTEXT cert, const char* usage) {
    DWORD size = 0;
    if (!api.CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size) || size == 0)
        return false;
    std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t)); // aligned for the record
    PCERT_ENHKEY_USAGE usages = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
    if (!api.CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usages, &size)) return false;
    for (DWORD i = 0; i < usages->cUsageIdentifier; ++i)
        if (usages->rgpszUsageIdentifier[i] && std::strcmp(usages->rgpszUsageIdentifier[i], usage) == 0) return true;
    return false;
}

bool HasMicrosoftRoot(CCrypt32Api& api, PCCERT_CHAIN_CONTEXT chain) {
    if (!chain) return false;
    CERT_CHAIN_POLICY_PARA para;
    std::memset(&para, 0, sizeof para);
    para.cbSize = sizeof para;
    CERT_CHAIN_POLICY_STATUS status;
    std::memset(&status, 0, sizeof status);
    status.cbSize = sizeof status;
    return api.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_MICROSOFT_ROOT, chain, &para, &status) &&
           status.dwError == 0;
}

CSignature::Origin Origin(CCrypt32Api& api, const CRYPT_PROVIDER_SGNR& signer, PCCERT_CONTEXT leaf) {
    if (!HasMicrosoftRoot(api, signer.pChainContext)) return CSignature::kThirdParty;
    if (HasUsage(api, leaf, kWindowsComponentUsage)) return CSignature::kWindows;
    if (HasUsage(api, leaf, kHardwareDriverUsage)) return CSignature::kWhql;
    return CSignature::kThirdParty;
}

// The signer's name and the origin, from the state of a successful verification: for a catalog member, the
// catalog's signer.
void DescribeSigner(CWinTrustApi& api, HANDLE state, CSignature& signature) {
    CRYPT_PROVIDER_DATA* provider = api.WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? api.WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? api.WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    signature.origin = CSignature::kThirdParty;
    if (!cert || !cert->pCert) return;
    signature.detail = CommonName(api.m_crypt32, cert->pCert);
    signature.origin = Origin(api.m_crypt32, *signer, cert->pCert);
}

// What WinVerifyTrust's answers say of a file. A verdict about the signature or its chain is "invalid" with the
// reason; "error" is kept for a check that could not run, so that a test-signed driver or a chain that fails
// reads as what it is.
const struct {
    LONG status;
    CSignature::Status verdict;
    const char* reason; // invalid only
} kVerdicts[] = {
    {0, CSignature::kSigned, ""},
    {TRUST_E_NOSIGNATURE, CSignature::kUnsigned, ""},
    {TRUST_E_SUBJECT_FORM_UNKNOWN, CSignature::kUnsigned, ""}, // no form that carries a signature
    {TRUST_E_BAD_DIGEST, CSignature::kInvalid, kHashMismatchReason},
    // A signature block that is there but damaged is a verdict on the file, not a failure of the check.
    {TRUST_E_CERT_SIGNATURE, CSignature::kInvalid, kCorruptedSignatureReason},
    {CRYPT_E_BAD_MSG, CSignature::kInvalid, kCorruptedSignatureReason},
    {CERT_E_UNTRUSTEDROOT, CSignature::kInvalid, "untrusted root"},
    {CERT_E_CHAINING, CSignature::kInvalid, "untrusted root"},
    {CERT_E_UNTRUSTEDTESTROOT, CSignature::kInvalid, "untrusted test root"}, // test-signed
    {CERT_E_UNTRUSTEDCA, CSignature::kInvalid, "untrusted certification authority"},
    {CERT_E_EXPIRED, CSignature::kInvalid, "expired"},
    {CERT_E_VALIDITYPERIODNESTING, CSignature::kInvalid, "validity periods not nested"},
    {CERT_E_REVOKED, CSignature::kInvalid, "revoked"},
    {CRYPT_E_REVOKED, CSignature::kInvalid, "revoked"},
    {CERT_E_REVOCATION_FAILURE, CSignature::kInvalid, "revocation unknown"},
    {CRYPT_E_NO_REVOCATION_CHECK, CSignature::kInvalid, "revocation unknown"},
    {CRYPT_E_REVOCATION_OFFLINE, CSignature::kInvalid, "revocation unknown"},
    {TRUST_E_EXPLICIT_DISTRUST, CSignature::kInvalid, "explicitly distrusted"},
    {CERT_E_WRONG_USAGE, CSignature::kInvalid, "wrong usage"},
    {CERT_E_PURPOSE, CSignature::kInvalid, "wrong usage"},
    {TRUST_E_TIME_STAMP, CSignature::kInvalid, "timestamp not valid"},
    {TRUST_E_COUNTER_SIGNER, CSignature::kInvalid, "countersignature not valid"},
    {TRUST_E_SUBJECT_NOT_TRUSTED, CSignature::kInvalid, "not trusted"},
    {TRUST_E_FAIL, CSignature::kInvalid, "not trusted"},
    {TRUST_E_NO_SIGNER_CERT, CSignature::kInvalid, "signer certificate missing"},
    {TRUST_E_BASIC_CONSTRAINTS, CSignature::kInvalid, "chain constraints violated"},
    {CERT_E_ROLE, CSignature::kInvalid, "chain constraints violated"},
    {CERT_E_PATHLENCONST, CSignature::kInvalid, "chain constraints violated"},
    {CERT_E_CRITICAL, CSignature::kInvalid, "unknown critical extension"},
    {CERT_E_ISSUERCHAINING, CSignature::kInvalid, "broken chain"},
    {CERT_E_MALFORMED, CSignature::kInvalid, "malformed certificate"},
    {CERT_E_CN_NO_MATCH, CSignature::kInvalid, "name mismatch"},
    {CERT_E_INVALID_POLICY, CSignature::kInvalid, "certificate policy not valid"},
    {CERT_E_INVALID_NAME, CSignature::kInvalid, "certificate name not permitted"},
    {TRUST_E_FINANCIAL_CRITERIA, CSignature::kInvalid, "financial criteria not met"},
    {CRYPT_E_SECURITY_SETTINGS, CSignature::kInvalid, "refused by the security settings"},
    // The check itself could not run.
    {TRUST_E_PROVIDER_UNKNOWN, CSignature::kError, ""},
    {TRUST_E_ACTION_UNKNOWN, CSignature::kError, ""},
    {TRUST_E_SYSTEM_ERROR, CSignature::kError, ""},
    {CRYPT_E_FILE_ERROR, CSignature::kError, ""},
};

// The codes of the certificate and trust facility (0x800B....) all judge a signature or its chain.
bool IsTrustVerdict(LONG status) { return (static_cast<DWORD>(status) & 0xFFFF0000u) == 0x800B0000u; }

CSignature Verdict(LONG status) {
    CSignature signature;
    signature.status = IsTrustVerdict(status) ? CSignature::kInvalid : CSignature::kError;
    for (const auto& known : kVerdicts) {
        if (known.status != status) continue;
        signature.status = known.verdict;
        signature.detail = known.reason;
        break;
    }
    if ((signature.status == CSignature::kInvalid || signature.status == CSignature::kError) &&
        signature.detail.IsEmpty())
        signature.detail.Format("WinVerifyTrust returned 0x%08X", static_cast<unsigned>(status));
    return signature;
}

// The chain that a verification built for its signer, leaf first, as encoded certificates; empty when it built
// none, whatever its verdict (a chain that ends in an untrusted root is still the signer's).
std::vector<std::string> BuiltChain(CWinTrustApi& api, HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = api.WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = provider ? api.WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    std::vector<std::string> chain;
    for (DWORD i = 0; signer && i < signer->csCertChain; ++i) {
        CRYPT_PROVIDER_CERT* cert = api.WTHelperGetProvCertFromChain(signer, i);
        if (!cert || !cert->pCert || !cert->pCert->pbCertEncoded || !cert->pCert->cbCertEncoded) return {};
        chain.emplace_back(reinterpret_cast<const char*>(cert->pCert->pbCertEncoded), cert->pCert->cbCertEncoded);
    }
    return chain;
}

// Runs one verification and always releases its state; with chain, the chain it built.
CSignature RunVerification(CWinTrustApi& api, WINTRUST_DATA& data, std::vector<std::string>* chain = nullptr) {
    LONG status = api.WinVerifyTrust(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &kGenericVerifyV2, &data);
    CSignature signature = Verdict(status);
    if (status == 0) DescribeSigner(api, data.hWVTStateData, signature);
    if (chain) *chain = BuiltChain(api, data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    api.WinVerifyTrust(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE), &kGenericVerifyV2, &data);
    return signature;
}

// A request for the file's own signatures: the one that settings name, or the first with the count of those
// nested in it.
WINTRUST_DATA_WIN8 FileRequest(WINTRUST_FILE_INFO& file, WINTRUST_SIGNATURE_SETTINGS_WIN8& settings) {
    WINTRUST_DATA_WIN8 request;
    std::memset(&request, 0, sizeof request);
    request.data = Request(WTD_CHOICE_FILE);
    request.data.cbStruct = sizeof request;
    request.data.pFile = &file;
    request.pSignatureSettings = &settings;
    return request;
}

WINTRUST_SIGNATURE_SETTINGS_WIN8 Settings(DWORD flags, DWORD index = 0) {
    WINTRUST_SIGNATURE_SETTINGS_WIN8 settings;
    std::memset(&settings, 0, sizeof settings);
    settings.cbStruct = sizeof settings;
    settings.dwFlags = flags;
    settings.dwIndex = index;
    return settings;
}

// What a system that does not know the settings leaves in place of the count of nested signatures.
const DWORD kNoCount = 0xFFFFFFFF;

CSignature Failure(const char* reason) {
    CSignature signature;
    signature.status = CSignature::kError;
    signature.detail = reason;
    return signature;
}

// A hash of at most this many bytes; the calls report larger sizes only when something is wrong.
const DWORD kMaxHashBytes = 1024;

// Asks for the size, then fills the hash: call(size, buffer) is one of the catalog hash functions.
template <class Call> std::vector<BYTE> TwoCallHash(Call call) {
    DWORD size = 0;
    call(&size, nullptr);
    if (size == 0 || size > kMaxHashBytes) return {};
    std::vector<BYTE> hash(size);
    if (!call(&size, hash.data())) return {};
    hash.resize(std::min<DWORD>(size, static_cast<DWORD>(hash.size())));
    return hash;
}

// The catalog member's tag: the hash in upper-case hexadecimal.
std::wstring MemberTag(const std::vector<BYTE>& hash) {
    static const char digits[] = "0123456789ABCDEF";
    std::wstring tag;
    for (BYTE b : hash) {
        tag += static_cast<wchar_t>(digits[b >> 4]);
        tag += static_cast<wchar_t>(digits[b & 15]);
    }
    return tag;
}

unsigned ThreadCount(unsigned asked, size_t files) {
    unsigned count = asked ? asked : std::min(std::max(std::thread::hardware_concurrency(), 1u), kMaxVerifyThreads);
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(count, files)));
}

} // namespace

// One thread's verifications: it keeps that thread's catalog contexts (one per hash algorithm, acquired at
// their first use) from file to file, and releases them when it goes. Where the system can search SHA-256
// catalogs but not hash files for them, it hashes the files itself (CImageHasher).
class CSignatureChecker {
public:
    explicit CSignatureChecker(CWinTrustApi& api);
    ~CSignatureChecker();
    CSignatureChecker(const CSignatureChecker&) = delete;
    CSignatureChecker& operator=(const CSignatureChecker&) = delete;

    CSignature Verify(const CString& path);
    CSigningChains Chains(const CString& path);

    enum Algorithm { kSha256, kSha1, kAlgorithms };

private:
    HCATADMIN Admin(Algorithm algorithm);
    std::vector<BYTE> CatalogHash(Algorithm algorithm, HCATADMIN admin, const CString& path);
    std::vector<BYTE> OwnImageHash(const CString& path);
    bool VerifyByCatalog(Algorithm algorithm, const CString& path, const std::wstring& widePath, CSignature& signature,
                         std::vector<std::string>* chain = nullptr);
    void NestedChains(const std::wstring& widePath, DWORD count, CSigningChains& found);

    CWinTrustApi& m_api;
    HCATADMIN m_admins[kAlgorithms] = {};
    bool m_acquired[kAlgorithms] = {};
    std::unique_ptr<CBCryptApi> m_cng; // with the hasher, at its first use
    std::unique_ptr<CImageHasher> m_hasher;
};

CSignatureChecker::CSignatureChecker(CWinTrustApi& api) : m_api(api) {}

CSignatureChecker::~CSignatureChecker() {
    for (HCATADMIN admin : m_admins)
        if (admin) m_api.CryptCATAdminReleaseContext(admin, 0);
}

// Without CryptCATAdminAcquireContext2 (before Windows 8) there are no SHA-256 catalog lookups.
HCATADMIN CSignatureChecker::Admin(Algorithm algorithm) {
    if (!m_acquired[algorithm]) {
        m_acquired[algorithm] = true;
        HCATADMIN admin = nullptr;
        BOOL ok = algorithm == kSha256
                      ? m_api.CryptCATAdminAcquireContext2(&admin, nullptr, kSha256Algorithm, nullptr, 0)
                      : m_api.CryptCATAdminAcquireContext(&admin, nullptr, 0);
        m_admins[algorithm] = ok ? admin : nullptr;
    }
    return m_admins[algorithm];
}

// The file's hash as the catalogs of that algorithm know it; empty when it cannot be had.
std::vector<BYTE> CSignatureChecker::CatalogHash(Algorithm algorithm, HCATADMIN admin, const CString& path) {
    if (algorithm == kSha256 && !m_api.m_pfnCryptCATAdminCalcHashFromFileHandle2) return OwnImageHash(path);
    Host& host = TheHost();
    HANDLE file = host.OpenFileForReadA(path);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<BYTE> hash = TwoCallHash([&](DWORD* size, BYTE* bytes) {
        return algorithm == kSha1 ? m_api.CryptCATAdminCalcHashFromFileHandle(file, size, bytes, 0)
                                  : m_api.CryptCATAdminCalcHashFromFileHandle2(admin, file, size, bytes, 0);
    });
    host.CloseHandle(file);
    return hash;
}

// Where wintrust can search SHA-256 catalogs but cannot hash for them: the project's own Authenticode image
// hash, which is what those catalogs list. Nothing for a file that is no PE image.
std::vector<BYTE> CSignatureChecker::OwnImageHash(const CString& path) {
    if (!m_hasher) {
        m_cng = std::make_unique<CBCryptApi>();
        m_hasher = std::make_unique<CImageHasher>(*m_cng);
    }
    CImageHashes hashes;
    CString error;
    if (!m_hasher->Hash(path, hashes, error) || !hashes.bImage) return {};
    return std::vector<BYTE>(std::begin(hashes.authenticodeSha256), std::end(hashes.authenticodeSha256));
}

// The verdict of the first catalog of that algorithm that holds the file's hash; false when none does.
bool CSignatureChecker::VerifyByCatalog(Algorithm algorithm, const CString& path, const std::wstring& widePath,
                                        CSignature& signature, std::vector<std::string>* chain) {
    HCATADMIN admin = Admin(algorithm);
    if (!admin) return false;
    std::vector<BYTE> hash = CatalogHash(algorithm, admin, path);
    if (hash.empty()) return false;
    HCATINFO catalog =
        m_api.CryptCATAdminEnumCatalogFromHash(admin, hash.data(), static_cast<DWORD>(hash.size()), 0, nullptr);
    if (!catalog) return false;
    CATALOG_INFO info;
    std::memset(&info, 0, sizeof info);
    info.cbStruct = sizeof info;
    bool found = m_api.CryptCATCatalogInfoFromContext(catalog, &info, 0);
    if (found) {
        std::wstring tag = MemberTag(hash);
        WINTRUST_CATALOG_INFO_WIN8 member;
        std::memset(&member, 0, sizeof member);
        member.info.cbStruct = sizeof member;
        member.info.pcwszCatalogFilePath = info.wszCatalogFile;
        member.info.pcwszMemberTag = tag.c_str();
        member.info.pcwszMemberFilePath = widePath.c_str();
        member.info.pbCalculatedFileHash = hash.data();
        member.info.cbCalculatedFileHash = static_cast<DWORD>(hash.size());
        member.hCatAdmin = admin; // the hash algorithm of the member's verification
        WINTRUST_DATA data = Request(WTD_CHOICE_CATALOG);
        data.pCatalog = &member.info;
        signature = RunVerification(m_api, data, chain);
        info.wszCatalogFile[MAX_PATH - 1] = 0;
        signature.catalog = TheHost().WideToAnsi(info.wszCatalogFile);
    }
    m_api.CryptCATAdminReleaseCatalogContext(admin, catalog, 0);
    return found;
}

CSignature CSignatureChecker::Verify(const CString& path) {
    if (!m_api.m_pfnWinVerifyTrust) return Failure("wintrust.dll is not available");
    Host& host = TheHost();
    if (host.GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return Failure("file not found");
    std::wstring widePath = host.AnsiToWide(path);
    WINTRUST_FILE_INFO file;
    std::memset(&file, 0, sizeof file);
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath.c_str();
    WINTRUST_DATA data = Request(WTD_CHOICE_FILE);
    data.pFile = &file;
    CSignature embedded = RunVerification(m_api, data);
    if (embedded.status != CSignature::kUnsigned) return embedded;
    CSignature byCatalog;
    for (Algorithm algorithm : {kSha256, kSha1})
        if (VerifyByCatalog(algorithm, path, widePath, byCatalog)) return byCatalog;
    return embedded;
}

CSigningChains CSignatureChecker::Chains(const CString& path) {
    CSigningChains found;
    found.bComplete = false;
    if (!m_api.m_pfnWinVerifyTrust) return found;
    std::wstring widePath = TheHost().AnsiToWide(path);
    WINTRUST_FILE_INFO file;
    std::memset(&file, 0, sizeof file);
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath.c_str();
    WINTRUST_SIGNATURE_SETTINGS_WIN8 first = Settings(WSS_GET_SECONDARY_SIG_COUNT);
    first.cSecondarySigs = kNoCount;
    WINTRUST_DATA_WIN8 request = FileRequest(file, first);
    std::vector<std::string> chain;
    CSignature embedded = RunVerification(m_api, request.data, &chain);
    if (embedded.status == CSignature::kUnsigned) {
        CSignature byCatalog;
        for (Algorithm algorithm : {kSha256, kSha1}) {
            if (!VerifyByCatalog(algorithm, path, widePath, byCatalog, &chain)) continue;
            if (!chain.empty()) found.chains.push_back(chain);
            found.bComplete = !chain.empty();
            return found;
        }
        found.bComplete = true; // no signature at all: no signer rule names the file
        return found;
    }
    if (chain.empty()) return found;
    found.chains.push_back(chain);
    found.bComplete = true;
    if (first.cSecondarySigs != kNoCount)
        NestedChains(widePath, first.cSecondarySigs, found);
    else if (NestedSignatures(m_api.m_crypt32, path) != CNesting::kNone)
        found.bComplete = false; // nested signatures that this system cannot verify one by one
    return found;
}

// The chains of the signatures nested in the file's first, each verified by its index.
void CSignatureChecker::NestedChains(const std::wstring& widePath, DWORD count, CSigningChains& found) {
    WINTRUST_FILE_INFO file;
    std::memset(&file, 0, sizeof file);
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath.c_str();
    for (DWORD index = 1; index <= count; ++index) {
        WINTRUST_SIGNATURE_SETTINGS_WIN8 settings = Settings(WSS_VERIFY_SPECIFIC, index);
        WINTRUST_DATA_WIN8 request = FileRequest(file, settings);
        std::vector<std::string> chain;
        RunVerification(m_api, request.data, &chain);
        if (chain.empty())
            found.bComplete = false;
        else
            found.chains.push_back(chain);
    }
}

CSignatureVerifier::CSignatureVerifier() : m_api(new CWinTrustApi), m_checker(new CSignatureChecker(*m_api)) {}

CSignatureVerifier::~CSignatureVerifier() = default;

CSignature CSignatureVerifier::Verify(const CString& path) { return m_checker->Verify(path); }

CSignature VerifySignature(CWinTrustApi& api, const CString& path) {
    CSignatureChecker checker(api);
    return checker.Verify(path);
}

CSigningChains VerifiedChains(CWinTrustApi& api, const CString& path) {
    CSignatureChecker checker(api);
    return checker.Chains(path);
}

std::vector<CSignature> VerifyFiles(const std::vector<CString>& paths, unsigned threads) {
    CWinTrustApi api;
    std::vector<CSignature> verdicts(paths.size());
    std::atomic<size_t> next(0);
    std::atomic<bool> failed(false);
    std::exception_ptr failure; // the first exception of any thread, written once under failed
    auto work = [&] {
        // An exception that leaves a thread ends the program: it is kept for the caller, and the other threads
        // take no further file.
        try {
            CSignatureChecker checker(api);
            for (size_t i; !failed && (i = next++) < paths.size();)
                verdicts[i] = checker.Verify(paths[i]);
        } catch (...) {
            if (!failed.exchange(true)) failure = std::current_exception();
        }
    };
    const unsigned count = ThreadCount(threads, paths.size());
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads do the same work
        }
    }
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (failure) std::rethrow_exception(failure);
    return verdicts;
}

CSignatureTable VerifyRows(CInventory& inventory, unsigned threads) {
    std::vector<CString> shown, files;
    std::set<std::string> known;
    for (const CInventoryRow& row : inventory.m_rows) {
        if (!known.insert(FileKey(row.path)).second) continue;
        shown.push_back(row.path);
        files.push_back(inventory.NativePath(row.path));
    }
    std::vector<CSignature> verdicts = VerifyFiles(files, threads);
    CSignatureTable table;
    for (size_t i = 0; i < shown.size(); ++i)
        table.Set(shown[i], std::move(verdicts[i]));
    return table;
}
