// The command-line parser over any arguments. It never crashes; options it takes, written again as their
// plainest command line, parse to the same options; and an option that takes one value, given twice, is
// refused whatever else the line holds.

#include "tests/fuzz/FuzzCommon.h"

#include "cli/Options.h"

namespace {

const char* const kFormatNames[] = {"text", "csv", "json", "ndjson"};

std::vector<std::string> CanonicalLine(const CCliOptions& o) {
    std::vector<std::string> line{"kernlist-cli"};
    if (o.action == CCliOptions::kHelp) return {"kernlist-cli", "--help"};
    if (o.action == CCliOptions::kVersion) return {"kernlist-cli", "--version"};
    if (o.action == CCliOptions::kLists) line.push_back("--lists");
    if (o.action == CCliOptions::kDiff) {
        line.insert(line.end(), {"--diff", static_cast<const char*>(o.diffOld)});
        if (!o.diffNew.IsEmpty()) line.push_back(static_cast<const char*>(o.diffNew));
    }
    if (o.bProcesses) line.push_back("--processes");
    if (o.bVerify) line.push_back("--verify");
    if (o.bThirdParty) line.push_back("--third-party");
    if (o.nThreads) line.insert(line.end(), {"--threads", std::to_string(o.nThreads)});
    if (o.bVulnerable) line.push_back("--vulnerable");
    if (o.bServices) line.push_back("--services");
    for (const CString& list : o.blocklists)
        line.insert(line.end(), {"--blocklist", static_cast<const char*>(list)});
    if (o.bMemoryIntegrity) line.push_back("--memory-integrity");
    if (o.format != CCliOptions::kText) line.insert(line.end(), {"--format", kFormatNames[o.format]});
    if (!o.output.IsEmpty()) line.insert(line.end(), {"--output", static_cast<const char*>(o.output)});
    return line;
}

bool Parse(const std::vector<std::string>& line, CCliOptions& options, CString& error) {
    std::vector<const char*> argv;
    for (const std::string& arg : line)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return ParseOptions(static_cast<int>(line.size()), argv.data(), options, error) != FALSE;
}

bool Same(const CCliOptions& a, const CCliOptions& b) {
    return a.action == b.action && a.format == b.format && a.bProcesses == b.bProcesses && a.bVerify == b.bVerify &&
           a.output == b.output && a.diffOld == b.diffOld && a.diffNew == b.diffNew && a.bThirdParty == b.bThirdParty &&
           a.nThreads == b.nThreads && a.bVulnerable == b.bVulnerable && a.blocklists == b.blocklists &&
           a.bServices == b.bServices && a.bMemoryIntegrity == b.bMemoryIntegrity;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    SimHost host;
    // The arguments are the bytes split at zero bytes, as the program's argument vector holds them.
    std::vector<std::string> line{"kernlist-cli"};
    std::string all(reinterpret_cast<const char*>(bytes), size);
    for (size_t begin = 0; begin <= all.size() && line.size() < 64;) {
        size_t end = std::min(all.find('\0', begin), all.size());
        line.push_back(all.substr(begin, end - begin));
        begin = end + 1;
    }
    if (size == 0) line.pop_back();

    CCliOptions options;
    CString error;
    const bool accepted = Parse(line, options, error);
    for (const char* single : {"--format", "--output", "--diff", "--threads", "--lists"})
        if (std::count(line.begin() + 1, line.end(), single) > 1) FUZZ_CHECK(!accepted);
    if (!accepted) {
        FUZZ_CHECK(!error.IsEmpty());
        return 0;
    }
    // --lists shows lists and checks nothing: it takes no option of a run, and writes text or JSON.
    if (options.action == CCliOptions::kLists)
        FUZZ_CHECK(!options.bVulnerable && !options.bProcesses && !options.bVerify &&
                   (options.format == CCliOptions::kText || options.format == CCliOptions::kJson));
    CCliOptions again;
    FUZZ_CHECK(Parse(CanonicalLine(options), again, error));
    FUZZ_CHECK(Same(options, again));
    return 0;
}
