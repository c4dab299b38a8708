// The driver services joined with the loaded kernel modules by file, and what a list shows of the join.

#include "checks/ServiceJoin.h"

#include "framework/Mbcs.h"

#include <map>
#include <set>
#include <string>

namespace {

// Matches driver services with kernel-module rows by the path keys that PathJoinKey makes.
// JoinServices goes from rows to services and gives each row that is no process one fact;
// ServicesNotLoaded goes the other way and lists the services whose file no loaded row has. Both
// settle several services for one file through Prefer, so they pick the same one. ServiceCellsOf
// then turns a fact into the text a list shows.
std::string FileNameKey(const std::string& pathKey) { return FileNamePart(pathKey.c_str()); }

bool BeginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The size test comes first because the subtraction would wrap for a text shorter than the suffix,
// and compare would throw.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Where several services name one file, the one that runs tells what loaded it.
bool Prefer(const CDriverService& candidate, const CDriverService* current) {
    // On a tie the current service stays, so the first in list order wins unless a later one runs
    // and it does not.
    return !current || (candidate.state == SERVICE_RUNNING && current->state != SERVICE_RUNNING);
}

// "Service <name> (<display name>): <type>, starts <start type>, <state>", each part where it is known.
CString ServiceTip(const CDriverService& service) {
    CString tip = "Service " + service.name;
    if (!service.displayName.IsEmpty() && service.displayName != service.name) tip += " (" + service.displayName + ")";
    // Kept apart so that an unknown start type drops out whole and leaves no bare "starts ".
    const CString start = StartTypeName(service.startType);
    const CString parts[] = {ServiceTypeName(service.type), start.IsEmpty() ? CString() : "starts " + start,
                             ServiceStateName(service.state)};
    // The colon goes before the first part that is known, whichever it is; commas follow from then
    // on.
    const char* separator = ": ";
    for (const CString& part : parts) {
        if (part.IsEmpty()) continue;
        tip += separator + part;
        separator = ", ";
    }
    return tip;
}

} // namespace

const char* ServiceFlagName(CServiceFact::Kind kind) {
    switch (kind) {
    case CServiceFact::kNoService:
        return "no service";
    case CServiceFact::kImageDiffers:
        return "service image differs";
    default:
        return "";
    }
}

bool IsBootImage(const CInventoryRow& row) {
    if (!IsLoadedModule(row) || row.facts.nLoadOrder > 1) return false;
    CString name = FileNamePart(row.path);
    const std::string file = name.MakeLower().str();
    // The name must fit the position: ntoskrnl.exe passes at 0 and hal.dll at 1, but neither
    // passes in the other's place.
    return row.facts.nLoadOrder == 0 ? BeginsWith(file, "nt") && EndsWith(file, ".exe")
                                     : BeginsWith(file, "hal") && EndsWith(file, ".dll");
}

CServiceTable JoinServices(const CRowTable& rows, const std::vector<CDriverService>& services,
                           const CSystemFolders& folders) {
    std::map<std::string, const CDriverService*> byPath, byFileName;
    for (const CDriverService& service : services) {
        if (service.resolvedPath.IsEmpty()) continue;
        const std::string key = PathJoinKey(service.resolvedPath, folders);
        // The index operator creates a null pointer for a new key, which Prefer takes as a free
        // place.
        const CDriverService*& named = byPath[key];
        if (Prefer(service, named)) named = &service;
        // Here emplace keeps the first service of a file name, running or not; Prefer decides only
        // among services of the same full path.
        byFileName.emplace(FileNameKey(key), &service);
    }

    CServiceTable table;
    for (const CInventoryRow& row : rows) {
        if (row.bProcess) continue;
        const std::string key = PathJoinKey(row.path, folders);
        CServiceFact fact;
        const auto named = byPath.find(key);
        const auto sameName = byFileName.find(FileNameKey(key));
        // The order of the tests matters: an exact path wins over everything, and a boot image is
        // recognized before the file name is compared, so a service naming another file called
        // ntoskrnl.exe does not flag the kernel.
        if (named != byPath.end()) {
            // The service is copied, so the table does not depend on the services vector
            // afterwards.
            fact.service = *named->second;
        } else if (IsBootImage(row)) {
            fact.kind = CServiceFact::kBootImage;
        } else if (sameName != byFileName.end()) {
            fact.kind = CServiceFact::kImageDiffers;
            fact.service = *sameName->second;
        } else {
            fact.kind = CServiceFact::kNoService;
        }
        table.Set(row.path, std::move(fact));
    }
    return table;
}

// The pointers returned lead into services, so that vector must outlive them and stay unchanged.
std::vector<const CDriverService*> ServicesNotLoaded(const CRowTable& rows, const std::vector<CDriverService>& services,
                                                     const CSystemFolders& folders) {
    std::set<std::string> loaded;
    for (const CInventoryRow& row : rows)
        if (IsLoadedModule(row)) loaded.insert(PathJoinKey(row.path, folders));
    std::map<std::string, size_t> placeOfFile; // where the file's service is in notLoaded
    std::vector<const CDriverService*> notLoaded;
    for (const CDriverService& service : services) {
        if (service.resolvedPath.IsEmpty()) continue;
        const std::string key = PathJoinKey(service.resolvedPath, folders);
        if (loaded.count(key)) continue;
        // The size is the index the service gets if it is appended. For a known file emplace
        // inserts nothing and returns the earlier place: a stopped service at 0 is replaced there
        // by a running one of the same file, and the list does not grow.
        const auto placed = placeOfFile.emplace(key, notLoaded.size());
        if (placed.second)
            notLoaded.push_back(&service);
        else if (Prefer(service, notLoaded[placed.first->second]))
            notLoaded[placed.first->second] = &service;
    }
    return notLoaded;
}

CServiceCells ServiceCellsOf(const CServiceFact* fact) {
    CServiceCells cells;
    if (!fact) return cells;
    // Filled only for kService and kImageDiffers, so the other two cases must not read it.
    const CDriverService& service = fact->service;
    switch (fact->kind) {
    case CServiceFact::kService:
        cells.name = service.name;
        cells.startType = StartTypeName(service.startType);
        cells.tip = ServiceTip(service);
        break;
    case CServiceFact::kNoService:
        cells.name = ServiceFlagName(fact->kind);
        cells.tip = "No driver service names this file: it was loaded without one, or its service was deleted "
                    "after it was loaded.";
        break;
    case CServiceFact::kImageDiffers:
        // The start type stays empty, since the service found belongs to another file.
        cells.name = ServiceFlagName(fact->kind);
        cells.tip.Format("No driver service names this file; service %s names another file of its name: %s",
                         static_cast<const char*>(service.name), static_cast<const char*>(service.resolvedPath));
        break;
    case CServiceFact::kBootImage:
        cells.tip = "Loaded by the boot loader, as the kernel image and the hardware layer are: no service starts it.";
        break;
    }
    return cells;
}
