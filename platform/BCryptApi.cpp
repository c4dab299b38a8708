/*
 * Forwards hash calls to bcrypt.dll through function pointers that the constructor looks up once
 * by name. Each method tests its own pointer, so a missing entry point fails just the calls that
 * need it. CBCryptAlgorithm and CBCryptHash use the methods in CNG's order: open the provider,
 * read the object size, create the hash, add data, finish, destroy, close.
 */
#include "platform/BCryptApi.h"

// The pointers have no initialisers, so the null tests below depend on Bind setting each one,
// whether or not the name is found.
CBCryptApi::CBCryptApi() : m_library("bcrypt.dll") {
    m_library.Bind("BCryptOpenAlgorithmProvider", m_pfnBCryptOpenAlgorithmProvider);
    m_library.Bind("BCryptCloseAlgorithmProvider", m_pfnBCryptCloseAlgorithmProvider);
    m_library.Bind("BCryptGetProperty", m_pfnBCryptGetProperty);
    m_library.Bind("BCryptCreateHash", m_pfnBCryptCreateHash);
    m_library.Bind("BCryptHashData", m_pfnBCryptHashData);
    m_library.Bind("BCryptFinishHash", m_pfnBCryptFinishHash);
    m_library.Bind("BCryptDestroyHash", m_pfnBCryptDestroyHash);
}

// Without the entry point, algorithm is left unwritten; CBCryptAlgorithm sets its handle to null
// on any status but success.
NTSTATUS CBCryptApi::BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation,
                                                 ULONG flags) {
    return m_pfnBCryptOpenAlgorithmProvider ? m_pfnBCryptOpenAlgorithmProvider(algorithm, id, implementation, flags)
                                            : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
    return m_pfnBCryptCloseAlgorithmProvider ? m_pfnBCryptCloseAlgorithmProvider(algorithm, flags)
                                             : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG size, ULONG* result,
                                       ULONG flags) {
    return m_pfnBCryptGetProperty ? m_pfnBCryptGetProperty(object, property, output, size, result, flags)
                                  : kStatusProcedureNotFound;
}

// CNG keeps the hash's state in hashObject, so that memory must outlive the hash; CBCryptHash
// holds it in a vector member.
NTSTATUS CBCryptApi::BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                                      ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags) {
    return m_pfnBCryptCreateHash
               ? m_pfnBCryptCreateHash(algorithm, hash, hashObject, hashObjectSize, secret, secretSize, flags)
               : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size, ULONG flags) {
    return m_pfnBCryptHashData ? m_pfnBCryptHashData(hash, input, size, flags) : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG size, ULONG flags) {
    return m_pfnBCryptFinishHash ? m_pfnBCryptFinishHash(hash, output, size, flags) : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptDestroyHash(BCRYPT_HASH_HANDLE hash) {
    return m_pfnBCryptDestroyHash ? m_pfnBCryptDestroyHash(hash) : kStatusProcedureNotFound;
}
