#pragma once
// The signature check of the files behind the rows: an Authenticode signature in the file, else a catalog of
// the system that holds the file's hash (most drivers are signed that way), through WinVerifyTrust.

#include "framework/String.h"
#include "inventory/Row.h"

class CInventory;
class CWinTrustApi;

// The verdict on one file.
CSignature VerifySignature(CWinTrustApi& api, const CString& path);

// Checks the file of every row of the inventory, where the inventory reaches it (a 32-bit program on 64-bit
// Windows through the Sysnative alias). Slow: each check reads the whole file and builds a certificate chain.
void VerifyRows(CInventory& inventory);
