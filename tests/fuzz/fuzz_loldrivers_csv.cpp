// LOLDrivers' drivers.csv reader over any document: read whole or not at all, a failure naming a line of it,
// a success matching only records that the document holds; the same with a UTF-8 byte order mark, and with
// CR LF in place of each LF.

#include "tests/fuzz/LolDriversFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    SimHost host;
    const std::string document(reinterpret_cast<const char*>(bytes), size);
    CDriverList list;
    CString error;
    const bool read = list.ReadLolDriversCsv(document, error);
    CheckList(document, read, error, list, CDriverList::kLolDriversCsv);
    if (document.compare(0, 3, "\xEF\xBB\xBF") != 0 && document.find('\r') == std::string::npos) {
        std::string crlf;
        for (char c : document)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        for (const std::string& variant : {"\xEF\xBB\xBF" + document, crlf}) {
            CDriverList again;
            CString againError;
            FUZZ_CHECK((again.ReadLolDriversCsv(variant, againError) != FALSE) == read);
            FUZZ_CHECK(again.Records() == list.Records() && again.Samples() == list.Samples());
        }
    }
    return 0;
}
