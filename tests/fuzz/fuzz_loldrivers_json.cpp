// LOLDrivers' drivers.json reader over any document: read whole or not at all, a failure naming a line of it,
// a success matching only records that the document holds; the same with a UTF-8 byte order mark.

#include "tests/fuzz/LolDriversFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    SimHost host;
    const std::string document(reinterpret_cast<const char*>(bytes), size);
    CDriverList list;
    CString error;
    const bool read = list.ReadLolDriversJson(document, error);
    CheckList(document, read, error, list, CDriverList::kLolDriversJson);
    if (document.compare(0, 3, "\xEF\xBB\xBF") != 0) {
        CDriverList marked;
        CString markedError;
        FUZZ_CHECK((marked.ReadLolDriversJson("\xEF\xBB\xBF" + document, markedError) != FALSE) == read);
        FUZZ_CHECK(marked.Records() == list.Records() && marked.Samples() == list.Samples());
    }
    return 0;
}
