// The runs of the checks that the dialog's columns wait for.

#include "ui/FactSources.h"

#include "checks/ImageHash.h"
#include "checks/MemoryIntegrityRows.h"
#include "checks/ServiceJoin.h"
#include "checks/Signature.h"
#include "inventory/Inventory.h"
#include "platform/BCryptApi.h"
#include "ui/Columns.h"

#include <optional>
#include <set>
#include <string>

namespace {

// wintrust is bound on the worker's thread, and its catalog contexts kept from file to file.
class CSignatureRun {
public:
    explicit CSignatureRun(const CInventory&) {}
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
    explicit CHashRun(const CInventory&) {}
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

// The driver services are read once per run and joined with the kernel modules that the run was made with; each
// module's file then takes its fact. When the service manager cannot be read, no file gets one (a module would
// otherwise read as loaded without a service) and the run's note says why.
class CServiceRun {
public:
    explicit CServiceRun(const CInventory& inventory) : m_folders(SystemFoldersOf(inventory)) {
        for (const CInventoryRow& row : inventory.m_rows)
            if (IsLoadedModule(row)) m_modules.push_back(row);
    }
    CString Prepare(const std::atomic<bool>&) {
        std::vector<CDriverService> services;
        const DWORD error = ReadDriverServices(m_folders, services);
        if (error != ERROR_SUCCESS) {
            CString note;
            note.Format("The driver services cannot be read (error %lu).", static_cast<unsigned long>(error));
            return note;
        }
        m_joined = JoinServices(m_modules, services, m_folders);
        m_bRead = true;
        return CString();
    }
    std::optional<CServiceFact> Check(const CFactJob& job, const std::atomic<bool>&) {
        const CServiceFact* fact = m_bRead ? m_joined.Find(job.file) : nullptr;
        return fact ? std::optional<CServiceFact>(*fact) : std::nullopt;
    }

private:
    CSystemFolders m_folders;
    CRowTable m_modules;
    CServiceTable m_joined;
    bool m_bRead = false;
};

// A driver's verdict from its headers, with the driver store package of an incompatible one.
struct CMemoryIntegrityFinding {
    CMemoryIntegrityVerdict verdict;
    std::optional<CDriverPackage> package;
};

class CMemoryIntegrityRun {
public:
    explicit CMemoryIntegrityRun(const CInventory&) {}
    CString Prepare(const std::atomic<bool>&) { return CString(); }
    CMemoryIntegrityFinding Check(const CFactJob& job, const std::atomic<bool>&) {
        CFileFacts found;
        m_check.CheckFile(job.file, job.path, found);
        CMemoryIntegrityFinding finding;
        finding.verdict = *found.memoryIntegrity.Find(job.file);
        if (const CDriverPackage* package = found.packages.Find(job.file)) finding.package = *package;
        return finding;
    }

private:
    CMemoryIntegrityCheck m_check; // binds setupapi at the first incompatible driver
};

bool AnyRow(const CInventoryRow&) { return true; }
bool ProcessRow(const CInventoryRow& row) { return row.bProcess != FALSE; }
bool DriverRow(const CInventoryRow& row) { return row.bProcess == FALSE; }

void PutService(CFileFacts& facts, const CString& file, std::optional<CServiceFact>&& fact) {
    if (fact) facts.services.Set(file, std::move(*fact));
}

void PutMemoryIntegrity(CFileFacts& facts, const CString& file, CMemoryIntegrityFinding&& finding) {
    if (finding.package) facts.packages.Set(file, std::move(*finding.package));
    facts.memoryIntegrity.Set(file, std::move(finding.verdict));
}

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
    sources.emplace_back(new CFileFactSource<CSignature, CSignatureRun>(
        kSignatureFacts, AnyRow, KnownIn<CSignature, &CFileFacts::signatures>,
        PutIn<CSignature, &CFileFacts::signatures>));
    sources.emplace_back(new CFileFactSource<CFileHashes, CHashRun>(
        kHashFacts, ProcessRow, KnownIn<CFileHashes, &CFileFacts::hashes>, PutIn<CFileHashes, &CFileFacts::hashes>));
    sources.emplace_back(new CFileFactSource<std::optional<CServiceFact>, CServiceRun>(
        kServiceFacts, IsLoadedModule, KnownIn<CServiceFact, &CFileFacts::services>, PutService));
    sources.emplace_back(new CFileFactSource<CMemoryIntegrityFinding, CMemoryIntegrityRun>(
        kMemoryIntegrityFacts, DriverRow, KnownIn<CMemoryIntegrityVerdict, &CFileFacts::memoryIntegrity>,
        PutMemoryIntegrity));
    return sources;
}
