#pragma once
// bcrypt.dll (CNG) bound at run time from the system directory, for the hashes of driver files. A missing
// entry point makes its call fail with kStatusProcedureNotFound. CNG's algorithm handles may be shared by
// threads; a hash handle belongs to one thread at a time.

#include "platform/SystemLibrary.h"
#include "platform/WinTypes.h"

// The NTSTATUS codes that Kernlist tells apart (the SDK's names would clash with windows.h's own).
const NTSTATUS kStatusSuccess = 0;
const NTSTATUS kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
const NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
const NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017);
const NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
const NTSTATUS kStatusProcedureNotFound = static_cast<NTSTATUS>(0xC000007A);
const NTSTATUS kStatusNotFound = static_cast<NTSTATUS>(0xC0000225);

class CBCryptApi {
public:
    typedef NTSTATUS(WINAPI* PFN_BCryptOpenAlgorithmProvider)(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id,
                                                              LPCWSTR implementation, ULONG flags);
    typedef NTSTATUS(WINAPI* PFN_BCryptCloseAlgorithmProvider)(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
    typedef NTSTATUS(WINAPI* PFN_BCryptGetProperty)(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG size,
                                                    ULONG* result, ULONG flags);
    typedef NTSTATUS(WINAPI* PFN_BCryptCreateHash)(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash,
                                                   PUCHAR hashObject, ULONG hashObjectSize, PUCHAR secret,
                                                   ULONG secretSize, ULONG flags);
    typedef NTSTATUS(WINAPI* PFN_BCryptHashData)(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size, ULONG flags);
    typedef NTSTATUS(WINAPI* PFN_BCryptFinishHash)(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG size, ULONG flags);
    typedef NTSTATUS(WINAPI* PFN_BCryptDestroyHash)(BCRYPT_HASH_HANDLE hash);

    CBCryptApi();

    NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation, ULONG flags);
    NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
    NTSTATUS BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG size, ULONG* result,
                               ULONG flags);
    NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                              ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags);
    NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size, ULONG flags);
    NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG size, ULONG flags);
    NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash);

    CSystemLibrary m_library;
    PFN_BCryptOpenAlgorithmProvider m_pfnBCryptOpenAlgorithmProvider;
    PFN_BCryptCloseAlgorithmProvider m_pfnBCryptCloseAlgorithmProvider;
    PFN_BCryptGetProperty m_pfnBCryptGetProperty;
    PFN_BCryptCreateHash m_pfnBCryptCreateHash;
    PFN_BCryptHashData m_pfnBCryptHashData;
    PFN_BCryptFinishHash m_pfnBCryptFinishHash;
    PFN_BCryptDestroyHash m_pfnBCryptDestroyHash;
};
