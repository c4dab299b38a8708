/*
 * Fills a table of wintrust.dll entry points in the constructor and forwards calls through it,
 * arguments unchanged. Two paths use the table. After a verification, its state handle leads to
 * the provider data, from there to a signer and on to a certificate. For a catalog lookup, an
 * admin context is acquired, the file hashed, the catalogs holding that hash enumerated and a
 * catalog's path read; then the catalog context is released, and the admin context last.
 */
#include "platform/WinTrustApi.h"

// The function pointers have no initialisers: Bind gives each one a value, null included, so a
// pointer added to the class needs its own line here or it stays indeterminate. One missing name
// leaves the others usable.
CWinTrustApi::CWinTrustApi() : m_winTrust("wintrust.dll") {
    m_winTrust.Bind("WinVerifyTrust", m_pfnWinVerifyTrust);
    m_winTrust.Bind("WTHelperProvDataFromStateData", m_pfnWTHelperProvDataFromStateData);
    m_winTrust.Bind("WTHelperGetProvSignerFromChain", m_pfnWTHelperGetProvSignerFromChain);
    m_winTrust.Bind("WTHelperGetProvCertFromChain", m_pfnWTHelperGetProvCertFromChain);
    m_winTrust.Bind("CryptCATAdminAcquireContext", m_pfnCryptCATAdminAcquireContext);
    m_winTrust.Bind("CryptCATAdminAcquireContext2", m_pfnCryptCATAdminAcquireContext2);
    m_winTrust.Bind("CryptCATAdminReleaseContext", m_pfnCryptCATAdminReleaseContext);
    m_winTrust.Bind("CryptCATAdminCalcHashFromFileHandle", m_pfnCryptCATAdminCalcHashFromFileHandle);
    m_winTrust.Bind("CryptCATAdminCalcHashFromFileHandle2", m_pfnCryptCATAdminCalcHashFromFileHandle2);
    m_winTrust.Bind("CryptCATAdminEnumCatalogFromHash", m_pfnCryptCATAdminEnumCatalogFromHash);
    m_winTrust.Bind("CryptCATCatalogInfoFromContext", m_pfnCryptCATCatalogInfoFromContext);
    m_winTrust.Bind("CryptCATAdminReleaseCatalogContext", m_pfnCryptCATAdminReleaseCatalogContext);
}

// The outcome is the return value itself, with 0 for success, so a missing entry point must give a
// nonzero code; the last error is not set here.
LONG CWinTrustApi::WinVerifyTrust(HWND window, GUID* action, LPVOID data) {
    return m_pfnWinVerifyTrust ? m_pfnWinVerifyTrust(window, action, data)
                               : static_cast<LONG>(TRUST_E_PROVIDER_UNKNOWN);
}

// The provider data belongs to the verification state: it must be read before that state is closed
// with WTD_STATEACTION_CLOSE.
CRYPT_PROVIDER_DATA* CWinTrustApi::WTHelperProvDataFromStateData(HANDLE state) {
    return m_pfnWTHelperProvDataFromStateData ? m_pfnWTHelperProvDataFromStateData(state)
                                              : MissingEntryPoint<CRYPT_PROVIDER_DATA*>(nullptr);
}

// With counterSigner FALSE the signer index alone selects: 0, FALSE, 0 asks for the first signer.
// The result lies within the provider data and is not freed by the caller.
CRYPT_PROVIDER_SGNR* CWinTrustApi::WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signer,
                                                                  BOOL counterSigner, DWORD counterSignerIndex) {
    return m_pfnWTHelperGetProvSignerFromChain
               ? m_pfnWTHelperGetProvSignerFromChain(data, signer, counterSigner, counterSignerIndex)
               : MissingEntryPoint<CRYPT_PROVIDER_SGNR*>(nullptr);
}

// Index 0 is the signer's own certificate; higher indexes climb towards the root.
CRYPT_PROVIDER_CERT* CWinTrustApi::WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD cert) {
    return m_pfnWTHelperGetProvCertFromChain ? m_pfnWTHelperGetProvCertFromChain(signer, cert)
                                             : MissingEntryPoint<CRYPT_PROVIDER_CERT*>(nullptr);
}

// Takes no algorithm name; a context from here goes with SHA-1 catalog hashes.
BOOL CWinTrustApi::CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags) {
    return m_pfnCryptCATAdminAcquireContext ? m_pfnCryptCATAdminAcquireContext(admin, subsystem, flags)
                                            : MissingEntryPoint<BOOL>(FALSE);
}

// The algorithm is given by name, for example BCRYPT_SHA256_ALGORITHM. When the entry point is
// missing, admin is not written, so there is no context to release.
BOOL CWinTrustApi::CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, const WCHAR* hashAlgorithm,
                                                const CERT_STRONG_SIGN_PARA* strongHashPolicy, DWORD flags) {
    return m_pfnCryptCATAdminAcquireContext2
               ? m_pfnCryptCATAdminAcquireContext2(admin, subsystem, hashAlgorithm, strongHashPolicy, flags)
               : MissingEntryPoint<BOOL>(FALSE);
}

// Ends a context from either acquire function, after the catalog contexts found through it have
// been released.
BOOL CWinTrustApi::CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags) {
    return m_pfnCryptCATAdminReleaseContext ? m_pfnCryptCATAdminReleaseContext(admin, flags)
                                            : MissingEntryPoint<BOOL>(FALSE);
}

// Hashes without an admin context, so no other algorithm can be asked for. On input size holds the
// capacity of hash, on output the length used: 20 bytes for SHA-1.
BOOL CWinTrustApi::CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* size, BYTE* hash, DWORD flags) {
    return m_pfnCryptCATAdminCalcHashFromFileHandle ? m_pfnCryptCATAdminCalcHashFromFileHandle(file, size, hash, flags)
                                                    : MissingEntryPoint<BOOL>(FALSE);
}

// The algorithm comes from the admin context, so the length varies with it: 32 bytes for SHA-256.
BOOL CWinTrustApi::CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* size, BYTE* hash,
                                                        DWORD flags) {
    return m_pfnCryptCATAdminCalcHashFromFileHandle2
               ? m_pfnCryptCATAdminCalcHashFromFileHandle2(admin, file, size, hash, flags)
               : MissingEntryPoint<BOOL>(FALSE);
}

// Null can mean that no further catalog holds the hash or that the entry point is missing; only
// the last error tells them apart.
HCATINFO CWinTrustApi::CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD size, DWORD flags,
                                                        HCATINFO* previous) {
    return m_pfnCryptCATAdminEnumCatalogFromHash
               ? m_pfnCryptCATAdminEnumCatalogFromHash(admin, hash, size, flags, previous)
               : MissingEntryPoint<HCATINFO>(nullptr);
}

// The caller sets info's cbStruct beforehand, as nothing here fills it in.
BOOL CWinTrustApi::CryptCATCatalogInfoFromContext(HCATINFO catalog, CATALOG_INFO* info, DWORD flags) {
    return m_pfnCryptCATCatalogInfoFromContext ? m_pfnCryptCATCatalogInfoFromContext(catalog, info, flags)
                                               : MissingEntryPoint<BOOL>(FALSE);
}

// Needs the admin context that the catalog was found through, so that one must still be open.
BOOL CWinTrustApi::CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO catalog, DWORD flags) {
    return m_pfnCryptCATAdminReleaseCatalogContext ? m_pfnCryptCATAdminReleaseCatalogContext(admin, catalog, flags)
                                                   : MissingEntryPoint<BOOL>(FALSE);
}
