#include "cli/Options.h"

#include <cstdlib>
#include <cstring>

const char kCliUsage[] =
    "Usage:\n"
    "  kernlist-cli [--processes] [--format text|csv|json] [--verify] [--third-party] [--threads N]\n"
    "               [--output FILE]\n"
    "  kernlist-cli --diff OLD.json [NEW.json] [--format text|json] [--output FILE]\n"
    "  kernlist-cli --help | --version\n"
    "\n"
    "Lists every loaded kernel module and, with --processes, every running process, each with the version,\n"
    "description, company and folder of its image file, in the same rows and order as Kernlist's dialog.\n"
    "\n"
    "--format text writes the same fixed-width report that Kernlist's \"Save...\" writes (the default).\n"
    "--format csv writes UTF-8 comma-separated values with a header row; --format json writes one UTF-8\n"
    "document. Both add the kind of each row, its full path, the load order, image base and image size of\n"
    "modules and the id of processes.\n"
    "--verify checks the signature of every file, embedded or through the system's catalogs, and adds the\n"
    "verdict: signed with the signer's name, unsigned, invalid with the reason, or error; for a file signed\n"
    "through a catalog, the catalog; and the origin of a valid signature: windows (a component of Windows),\n"
    "whql (a driver signed through Microsoft's hardware program) or third-party. It is slow.\n"
    "--third-party lists only the rows that are not components of Windows; it checks signatures as --verify.\n"
    "--threads N checks signatures on N threads (1 to 64; by default one per processor, at most 8).\n"
    "--output FILE writes to FILE instead of standard output. FILE is replaced only when everything was\n"
    "written; a failed run leaves it as it was.\n"
    "--diff OLD.json NEW.json compares two JSON snapshots by full path and lists the rows added, removed and\n"
    "changed (version, description, company, signature). Without NEW.json it compares OLD.json with the\n"
    "system as it is now, listing processes and checking signatures when OLD.json has them.\n"
    "--help shows this text; --version shows the program's version.\n"
    "\n"
    "Exit status: 0 success (with --diff: no differences), 1 differences found by --diff, 2 trouble; the\n"
    "reason goes to standard error.\n";

namespace {

const unsigned long kMaxThreadsOption = 64;

BOOL Fail(CString& error, const char* what, const char* option) {
    error.Format("kernlist-cli: %s '%s' (try 'kernlist-cli --help')", what, option);
    return FALSE;
}

bool IsOption(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

} // namespace

BOOL ParseOptions(int argc, const char* const* argv, CCliOptions& options, CString& error) {
    options = CCliOptions();
    bool diff = false, help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The next argument, unless there is none or it is an option itself.
        auto value = [&]() -> const char* { return i + 1 < argc && !IsOption(argv[i + 1]) ? argv[++i] : nullptr; };
        if (std::strcmp(arg, "--processes") == 0) {
            options.bProcesses = true;
        } else if (std::strcmp(arg, "--verify") == 0) {
            options.bVerify = true;
        } else if (std::strcmp(arg, "--third-party") == 0) {
            options.bThirdParty = true;
        } else if (std::strcmp(arg, "--threads") == 0) {
            const char* count = value();
            if (!count) return Fail(error, "missing value for", arg);
            char* end = nullptr;
            unsigned long threads = std::strtoul(count, &end, 10);
            if (*count < '0' || *count > '9' || *end || threads < 1 || threads > kMaxThreadsOption)
                return Fail(error, "--threads takes a number from 1 to 64, not", count);
            options.nThreads = static_cast<unsigned>(threads);
        } else if (std::strcmp(arg, "--help") == 0) {
            help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            version = true;
        } else if (std::strcmp(arg, "--format") == 0) {
            const char* format = value();
            if (!format) return Fail(error, "missing value for", arg);
            if (std::strcmp(format, "text") == 0)
                options.format = CCliOptions::kText;
            else if (std::strcmp(format, "csv") == 0)
                options.format = CCliOptions::kCsv;
            else if (std::strcmp(format, "json") == 0)
                options.format = CCliOptions::kJson;
            else
                return Fail(error, "unknown format", format);
        } else if (std::strcmp(arg, "--output") == 0) {
            const char* file = value();
            if (!file || !*file) return Fail(error, "missing value for", arg);
            options.output = file;
        } else if (std::strcmp(arg, "--diff") == 0) {
            const char* older = value();
            if (!older) return Fail(error, "missing value for", arg);
            diff = true;
            options.diffOld = older;
            if (const char* newer = value()) options.diffNew = newer;
        } else {
            return Fail(error, arg[0] == '-' ? "unknown option" : "unexpected argument", arg);
        }
    }
    if (diff && options.format == CCliOptions::kCsv) return Fail(error, "--diff cannot write", "csv");
    if (!diff && options.bVerify && options.format == CCliOptions::kText)
        return Fail(error, "--verify needs --format csv or json, not", "text");
    if (diff && options.bThirdParty) return Fail(error, "--diff cannot take", "--third-party");
    if (options.nThreads && !diff && !options.bVerify && !options.bThirdParty)
        return Fail(error, "nothing to check on threads: add --verify or --third-party to", "--threads");
    if (help)
        options.action = CCliOptions::kHelp;
    else if (version)
        options.action = CCliOptions::kVersion;
    else if (diff)
        options.action = CCliOptions::kDiff;
    return TRUE;
}
