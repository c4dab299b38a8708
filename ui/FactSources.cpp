// The runs of the checks that the dialog's columns wait for.

#include "ui/FactSources.h"

#include "checks/ImageHash.h"
#include "checks/Signature.h"
#include "inventory/Inventory.h"
#include "platform/BCryptApi.h"
#include "ui/Columns.h"

#include <set>
#include <string>

namespace {

// wintrust is bound on the worker's thread, and its catalog contexts kept from file to file.
class CSignatureRun {
public:
    CString Prepare(const std::atomic<bool>&) {
        m_verifier.reset(new CSignatureVerifier);
        return CString();
    }
    CSignature Check(const CFactJob& job, const std::atomic<bool>&) { return m_verifier->Verify(job.path); }

private:
    std::unique_ptr<CSignatureVerifier> m_verifier;
};

class CHashRun {
public:
    CString Prepare(const std::atomic<bool>&) {
        m_cng.reset(new CBCryptApi);
        m_hasher.reset(new CImageHasher(*m_cng));
        return CString();
    }
    CFileHashes Check(const CFactJob& job, const std::atomic<bool>& cancel) {
        CFileHashes hashes;
        hashes.bRead = m_hasher->Hash(job.path, hashes.hashes, hashes.error, &cancel) != FALSE;
        return hashes;
    }

private:
    std::unique_ptr<CBCryptApi> m_cng;
    std::unique_ptr<CImageHasher> m_hasher; // over m_cng
};

bool AnyRow(const CInventoryRow&) { return true; }
bool ProcessRow(const CInventoryRow& row) { return row.bProcess != FALSE; }

} // namespace

std::vector<CFactJob> FactJobs(CInventory& inventory, const std::function<bool(const CInventoryRow&)>& takes) {
    std::vector<CFactJob> jobs;
    std::set<std::string> known;
    for (const CInventoryRow& row : inventory.m_rows) {
        if (!takes(row) || !known.insert(FileKey(row.path)).second) continue;
        CFactJob job;
        job.file = row.path;
        job.path = inventory.NativePath(row.path);
        jobs.push_back(job);
    }
    return jobs;
}

std::vector<std::unique_ptr<CFactSource>> DialogFactSources() {
    std::vector<std::unique_ptr<CFactSource>> sources;
    sources.emplace_back(
        new CFileFactSource<CSignature, CSignatureRun>(kSignatureFacts, &CFileFacts::signatures, AnyRow));
    sources.emplace_back(new CFileFactSource<CFileHashes, CHashRun>(kHashFacts, &CFileFacts::hashes, ProcessRow));
    return sources;
}
