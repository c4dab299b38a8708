#include "platform/WinTrustApi.h"

#include "platform/Host.h"

namespace {

template <class Function> void Bind(HMODULE module, const char* name, Function& function) {
    function = module ? ProcCast<Function>(TheHost().GetProcAddress(module, name)) : nullptr;
}

// The failure of a call whose entry point is missing.
template <class Result> Result Missing(Result result) {
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return result;
}

} // namespace

CWinTrustApi::CWinTrustApi() {
    Host& host = TheHost();
    m_hWinTrust = host.LoadSystemLibrary("wintrust.dll");
    m_hCrypt32 = host.LoadSystemLibrary("crypt32.dll");
    Bind(m_hWinTrust, "WinVerifyTrust", m_pfnWinVerifyTrust);
    Bind(m_hWinTrust, "WTHelperProvDataFromStateData", m_pfnWTHelperProvDataFromStateData);
    Bind(m_hWinTrust, "WTHelperGetProvSignerFromChain", m_pfnWTHelperGetProvSignerFromChain);
    Bind(m_hWinTrust, "WTHelperGetProvCertFromChain", m_pfnWTHelperGetProvCertFromChain);
    Bind(m_hWinTrust, "CryptCATAdminAcquireContext", m_pfnCryptCATAdminAcquireContext);
    Bind(m_hWinTrust, "CryptCATAdminAcquireContext2", m_pfnCryptCATAdminAcquireContext2);
    Bind(m_hWinTrust, "CryptCATAdminReleaseContext", m_pfnCryptCATAdminReleaseContext);
    Bind(m_hWinTrust, "CryptCATAdminCalcHashFromFileHandle", m_pfnCryptCATAdminCalcHashFromFileHandle);
    Bind(m_hWinTrust, "CryptCATAdminCalcHashFromFileHandle2", m_pfnCryptCATAdminCalcHashFromFileHandle2);
    Bind(m_hWinTrust, "CryptCATAdminEnumCatalogFromHash", m_pfnCryptCATAdminEnumCatalogFromHash);
    Bind(m_hWinTrust, "CryptCATCatalogInfoFromContext", m_pfnCryptCATCatalogInfoFromContext);
    Bind(m_hWinTrust, "CryptCATAdminReleaseCatalogContext", m_pfnCryptCATAdminReleaseCatalogContext);
    Bind(m_hCrypt32, "CertGetNameStringA", m_pfnCertGetNameStringA);
    Bind(m_hCrypt32, "CertVerifyCertificateChainPolicy", m_pfnCertVerifyCertificateChainPolicy);
    Bind(m_hCrypt32, "CertGetEnhancedKeyUsage", m_pfnCertGetEnhancedKeyUsage);
}

CWinTrustApi::~CWinTrustApi() {
    Host& host = TheHost();
    if (m_hCrypt32) host.FreeLibrary(m_hCrypt32);
    if (m_hWinTrust) host.FreeLibrary(m_hWinTrust);
}

LONG CWinTrustApi::WinVerifyTrust(HWND window, GUID* action, LPVOID data) {
    return m_pfnWinVerifyTrust ? m_pfnWinVerifyTrust(window, action, data)
                               : static_cast<LONG>(TRUST_E_PROVIDER_UNKNOWN);
}

CRYPT_PROVIDER_DATA* CWinTrustApi::WTHelperProvDataFromStateData(HANDLE state) {
    return m_pfnWTHelperProvDataFromStateData ? m_pfnWTHelperProvDataFromStateData(state)
                                              : Missing<CRYPT_PROVIDER_DATA*>(nullptr);
}

CRYPT_PROVIDER_SGNR* CWinTrustApi::WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signer,
                                                                  BOOL counterSigner, DWORD counterSignerIndex) {
    return m_pfnWTHelperGetProvSignerFromChain
               ? m_pfnWTHelperGetProvSignerFromChain(data, signer, counterSigner, counterSignerIndex)
               : Missing<CRYPT_PROVIDER_SGNR*>(nullptr);
}

CRYPT_PROVIDER_CERT* CWinTrustApi::WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD cert) {
    return m_pfnWTHelperGetProvCertFromChain ? m_pfnWTHelperGetProvCertFromChain(signer, cert)
                                             : Missing<CRYPT_PROVIDER_CERT*>(nullptr);
}

BOOL CWinTrustApi::CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags) {
    return m_pfnCryptCATAdminAcquireContext ? m_pfnCryptCATAdminAcquireContext(admin, subsystem, flags)
                                            : Missing<BOOL>(FALSE);
}

BOOL CWinTrustApi::CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, const WCHAR* hashAlgorithm,
                                                const CERT_STRONG_SIGN_PARA* strongHashPolicy, DWORD flags) {
    return m_pfnCryptCATAdminAcquireContext2
               ? m_pfnCryptCATAdminAcquireContext2(admin, subsystem, hashAlgorithm, strongHashPolicy, flags)
               : Missing<BOOL>(FALSE);
}

BOOL CWinTrustApi::CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags) {
    return m_pfnCryptCATAdminReleaseContext ? m_pfnCryptCATAdminReleaseContext(admin, flags) : Missing<BOOL>(FALSE);
}

BOOL CWinTrustApi::CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* size, BYTE* hash, DWORD flags) {
    return m_pfnCryptCATAdminCalcHashFromFileHandle ? m_pfnCryptCATAdminCalcHashFromFileHandle(file, size, hash, flags)
                                                    : Missing<BOOL>(FALSE);
}

BOOL CWinTrustApi::CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* size, BYTE* hash,
                                                        DWORD flags) {
    return m_pfnCryptCATAdminCalcHashFromFileHandle2
               ? m_pfnCryptCATAdminCalcHashFromFileHandle2(admin, file, size, hash, flags)
               : Missing<BOOL>(FALSE);
}

HCATINFO CWinTrustApi::CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD size, DWORD flags,
                                                        HCATINFO* previous) {
    return m_pfnCryptCATAdminEnumCatalogFromHash
               ? m_pfnCryptCATAdminEnumCatalogFromHash(admin, hash, size, flags, previous)
               : Missing<HCATINFO>(nullptr);
}

BOOL CWinTrustApi::CryptCATCatalogInfoFromContext(HCATINFO catalog, CATALOG_INFO* info, DWORD flags) {
    return m_pfnCryptCATCatalogInfoFromContext ? m_pfnCryptCATCatalogInfoFromContext(catalog, info, flags)
                                               : Missing<BOOL>(FALSE);
}

BOOL CWinTrustApi::CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO catalog, DWORD flags) {
    return m_pfnCryptCATAdminReleaseCatalogContext ? m_pfnCryptCATAdminReleaseCatalogContext(admin, catalog, flags)
                                                   : Missing<BOOL>(FALSE);
}

DWORD CWinTrustApi::CertGetNameStringA(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, LPSTR name,
                                       DWORD size) {
    return m_pfnCertGetNameStringA ? m_pfnCertGetNameStringA(cert, type, flags, typePara, name, size)
                                   : Missing<DWORD>(0);
}

BOOL CWinTrustApi::CertVerifyCertificateChainPolicy(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain,
                                                    PCERT_CHAIN_POLICY_PARA para, PCERT_CHAIN_POLICY_STATUS status) {
    return m_pfnCertVerifyCertificateChainPolicy ? m_pfnCertVerifyCertificateChainPolicy(policy, chain, para, status)
                                                 : Missing<BOOL>(FALSE);
}

BOOL CWinTrustApi::CertGetEnhancedKeyUsage(PCCERT_CONTEXT cert, DWORD flags, PCERT_ENHKEY_USAGE usage, DWORD* size) {
    return m_pfnCertGetEnhancedKeyUsage ? m_pfnCertGetEnhancedKeyUsage(cert, flags, usage, size) : Missing<BOOL>(FALSE);
}
