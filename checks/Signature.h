#pragma once
// The signature check of the files behind the rows: an Authenticode signature in the file, else a catalog of
// the system that holds the file's hash (most drivers are signed that way), through WinVerifyTrust. Catalogs
// are searched by the file's SHA-256 image hash first (Windows 10 and 11 list many members by it alone), then
// by its SHA-1 hash. Nothing goes out to the network: revocation is not checked at all and URLs are answered
// from the cache only.

#include "framework/String.h"
#include "inventory/Row.h"

#include <vector>

class CInventory;
class CWinTrustApi;

// The verdict on one file.
CSignature VerifySignature(CWinTrustApi& api, const CString& path);

// The verdicts on these files, in their order, each checked once, on up to threads threads (0: one per
// processor, at most kMaxVerifyThreads). The calling thread is one of them.
const unsigned kMaxVerifyThreads = 8;
std::vector<CSignature> VerifyFiles(const std::vector<CString>& paths, unsigned threads = 0);

// Checks the file of every row of the inventory, where the inventory reaches it (a 32-bit program on 64-bit
// Windows through the Sysnative alias). A file that several rows share is checked once. Slow: each check reads
// the whole file and builds a certificate chain.
void VerifyRows(CInventory& inventory, unsigned threads = 0);
