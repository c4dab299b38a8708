/*
 * Gives the signature check one object that holds wintrust.dll loaded together with the typed
 * pointers into it. Callers use methods that carry the names of the real functions, and each
 * method tests its pointer before calling through it. The pointers are set during construction and
 * are valid as long as the object lives. Results that point into a verification's state, and the
 * catalog handles, are plain values with no owner here: callers must close or release them
 * themselves, while this object still exists.
 */
#pragma once
// wintrust.dll bound at run time, for the signature check, beside the crypt32 binding that reads what a
// verification found. A missing entry point makes its call fail: null or FALSE after
// SetLastError(ERROR_INVALID_FUNCTION), TRUST_E_PROVIDER_UNKNOWN from WinVerifyTrust. The catalog functions of
// SHA-256 catalogs (the "2" ones) are missing before Windows 8.

#include "platform/Crypt32Api.h"
#include "platform/SystemLibrary.h"
#include "platform/WinTypes.h"

// Cannot be copied, because its CSystemLibrary member deletes copying; a second owner would free
// the same module twice. Pass it by reference.
class CWinTrustApi {
public:
    // Bind takes the target type from the pointer variable, so the compiler cannot check these
    // declarations against the DLL. Parameters, result and WINAPI must match the export exactly:
    // on 32-bit Windows a wrong calling convention or argument size unbalances the stack.
    typedef LONG(WINAPI* PFN_WinVerifyTrust)(HWND window, GUID* action, LPVOID data);
    typedef CRYPT_PROVIDER_DATA*(WINAPI* PFN_WTHelperProvDataFromStateData)(HANDLE state);
    typedef CRYPT_PROVIDER_SGNR*(WINAPI* PFN_WTHelperGetProvSignerFromChain)(CRYPT_PROVIDER_DATA* data, DWORD signer,
                                                                             BOOL counterSigner,
                                                                             DWORD counterSignerIndex);
    typedef CRYPT_PROVIDER_CERT*(WINAPI* PFN_WTHelperGetProvCertFromChain)(CRYPT_PROVIDER_SGNR* signer, DWORD cert);
    typedef BOOL(WINAPI* PFN_CryptCATAdminAcquireContext)(HCATADMIN* admin, const GUID* subsystem, DWORD flags);
    // Differs from the older form by the algorithm name and the policy, placed before flags.
    typedef BOOL(WINAPI* PFN_CryptCATAdminAcquireContext2)(HCATADMIN* admin, const GUID* subsystem,
                                                           const WCHAR* hashAlgorithm,
                                                           const CERT_STRONG_SIGN_PARA* strongHashPolicy, DWORD flags);
    typedef BOOL(WINAPI* PFN_CryptCATAdminReleaseContext)(HCATADMIN admin, DWORD flags);
    typedef BOOL(WINAPI* PFN_CryptCATAdminCalcHashFromFileHandle)(HANDLE file, DWORD* size, BYTE* hash, DWORD flags);
    // Unlike the older form this one starts with the admin context; the two types are not
    // interchangeable.
    typedef BOOL(WINAPI* PFN_CryptCATAdminCalcHashFromFileHandle2)(HCATADMIN admin, HANDLE file, DWORD* size,
                                                                   BYTE* hash, DWORD flags);
    typedef HCATINFO(WINAPI* PFN_CryptCATAdminEnumCatalogFromHash)(HCATADMIN admin, BYTE* hash, DWORD size, DWORD flags,
                                                                   HCATINFO* previous);
    typedef BOOL(WINAPI* PFN_CryptCATCatalogInfoFromContext)(HCATINFO catalog, CATALOG_INFO* info, DWORD flags);
    typedef BOOL(WINAPI* PFN_CryptCATAdminReleaseCatalogContext)(HCATADMIN admin, HCATINFO catalog, DWORD flags);

    // Does not report a failed load: the object is still usable, and the failure shows in the
    // individual calls.
    CWinTrustApi();

    LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data);
    // This and the next two calls form a chain, each taking the previous one's result, so a null
    // must be caught before going on.
    CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE state);
    CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signer, BOOL counterSigner,
                                                        DWORD counterSignerIndex);
    CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD cert);
    BOOL CryptCATAdminAcquireContext(HCATADMIN* admin, const GUID* subsystem, DWORD flags);
    BOOL CryptCATAdminAcquireContext2(HCATADMIN* admin, const GUID* subsystem, const WCHAR* hashAlgorithm,
                                      const CERT_STRONG_SIGN_PARA* strongHashPolicy, DWORD flags);
    BOOL CryptCATAdminReleaseContext(HCATADMIN admin, DWORD flags);
    BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* size, BYTE* hash, DWORD flags);
    BOOL CryptCATAdminCalcHashFromFileHandle2(HCATADMIN admin, HANDLE file, DWORD* size, BYTE* hash, DWORD flags);
    // previous points to the handle of the catalog found before; null starts the enumeration.
    HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN admin, BYTE* hash, DWORD size, DWORD flags, HCATINFO* previous);
    BOOL CryptCATCatalogInfoFromContext(HCATINFO catalog, CATALOG_INFO* info, DWORD flags);
    BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN admin, HCATINFO catalog, DWORD flags);

    // Declared ahead of the pointers and m_crypt32, so it is constructed first and freed last.
    CSystemLibrary m_winTrust;
    // From here to the last pointer, null means that the library or that one function is missing.
    // Each has the type of its own function, which Bind relies on for the cast.
    PFN_WinVerifyTrust m_pfnWinVerifyTrust;
    PFN_WTHelperProvDataFromStateData m_pfnWTHelperProvDataFromStateData;
    PFN_WTHelperGetProvSignerFromChain m_pfnWTHelperGetProvSignerFromChain;
    PFN_WTHelperGetProvCertFromChain m_pfnWTHelperGetProvCertFromChain;
    PFN_CryptCATAdminAcquireContext m_pfnCryptCATAdminAcquireContext;
    PFN_CryptCATAdminAcquireContext2 m_pfnCryptCATAdminAcquireContext2;
    PFN_CryptCATAdminReleaseContext m_pfnCryptCATAdminReleaseContext;
    PFN_CryptCATAdminCalcHashFromFileHandle m_pfnCryptCATAdminCalcHashFromFileHandle;
    PFN_CryptCATAdminCalcHashFromFileHandle2 m_pfnCryptCATAdminCalcHashFromFileHandle2;
    PFN_CryptCATAdminEnumCatalogFromHash m_pfnCryptCATAdminEnumCatalogFromHash;
    PFN_CryptCATCatalogInfoFromContext m_pfnCryptCATCatalogInfoFromContext;
    PFN_CryptCATAdminReleaseCatalogContext m_pfnCryptCATAdminReleaseCatalogContext;
    // A binding of its own, constructed after wintrust.dll is loaded but before the constructor
    // body binds the functions above.
    CCrypt32Api m_crypt32; // the certificates and chains that a verification hands out
};
