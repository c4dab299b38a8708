#pragma once
// bcrypt.dll (CNG) bound at run time from the system directory, for the hashes of driver files. A missing
// entry point makes its call fail with kStatusProcedureNotFound. CNG's algorithm handles may be shared by
// threads; a hash handle belongs to one thread at a time.

#include "platform/SystemLibrary.h"
#include "platform/WinTypes.h"

#include <vector>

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

// One CNG algorithm provider, open for as long as this object lives.
class CBCryptAlgorithm {
public:
    CBCryptAlgorithm(CBCryptApi& cng, LPCWSTR id) : m_cng(cng) {
        m_status = cng.BCryptOpenAlgorithmProvider(&m_handle, id, nullptr, 0);
        if (m_status != kStatusSuccess)
            m_handle = nullptr;
        else
            m_status = Property(BCRYPT_OBJECT_LENGTH, m_objectSize);
    }
    ~CBCryptAlgorithm() {
        if (m_handle) m_cng.BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    CBCryptAlgorithm(const CBCryptAlgorithm&) = delete;
    CBCryptAlgorithm& operator=(const CBCryptAlgorithm&) = delete;

    // The first failure of opening it and reading the size of its hash objects; kStatusSuccess when usable.
    NTSTATUS Status() const { return m_status; }
    // The size of the hash objects that callers provide (as Vista requires).
    ULONG ObjectSize() const { return m_objectSize; }
    // The length of its digests in bytes; 0 when it cannot be read.
    ULONG HashLength() const {
        ULONG length = 0;
        return m_handle && Property(BCRYPT_HASH_LENGTH, length) == kStatusSuccess ? length : 0;
    }

    BCRYPT_ALG_HANDLE m_handle = nullptr;

private:
    NTSTATUS Property(LPCWSTR name, ULONG& value) const {
        ULONG written = 0;
        return m_cng.BCryptGetProperty(m_handle, name, reinterpret_cast<PUCHAR>(&value), sizeof value, &written, 0);
    }

    CBCryptApi& m_cng;
    NTSTATUS m_status;
    ULONG m_objectSize = 0;
};

// One hash in progress, in a hash object of this object's memory; destroyed with this object.
class CBCryptHash {
public:
    explicit CBCryptHash(CBCryptApi& cng) : m_cng(cng) {}
    ~CBCryptHash() {
        if (m_hash) m_cng.BCryptDestroyHash(m_hash);
    }
    CBCryptHash(const CBCryptHash&) = delete;
    CBCryptHash& operator=(const CBCryptHash&) = delete;

    NTSTATUS Begin(const CBCryptAlgorithm& algorithm) {
        m_object.resize(algorithm.ObjectSize());
        return m_cng.BCryptCreateHash(algorithm.m_handle, &m_hash, m_object.data(), algorithm.ObjectSize(), nullptr, 0,
                                      0);
    }
    NTSTATUS Add(const void* data, size_t size) {
        return m_cng.BCryptHashData(m_hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0);
    }
    NTSTATUS Finish(BYTE* digest, ULONG size) { return m_cng.BCryptFinishHash(m_hash, digest, size, 0); }

private:
    CBCryptApi& m_cng;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    std::vector<BYTE> m_object;
};
