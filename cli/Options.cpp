#include "cli/Options.h"

#include <cstring>

const char kCliUsage[] =
    "Usage:\n"
    "  kernlist-cli [--processes] [--format text|csv|json] [--verify] [--vulnerable [--blocklist FILE]...]\n"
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
    "verdict: signed with the signer's name, unsigned, invalid with the reason, or error. It is slow.\n"
    "--vulnerable checks the file of every kernel module against lists of known vulnerable and malicious\n"
    "drivers and adds the verdict (vulnerable, malicious, blocked, clean or unreadable with the reason), every\n"
    "match (list, record or rule id, name, the property that matched) and the file's hashes (SHA-256, SHA-1,\n"
    "MD5 and the Authenticode image hashes). A sample of the snapshot matches on its hashes, never on its name.\n"
    "The built-in list is a snapshot of the LOLDrivers list of 2026-08-12 (Apache License 2.0). The text\n"
    "format adds one line per flagged driver after the report.\n"
    "--blocklist FILE (with --vulnerable, may be repeated) adds a list: an App Control policy (SiPolicy XML,\n"
    "whose deny rules for kernel drivers count as blocked) or a newer copy of the snapshot in its\n"
    "tab-separated form. A list that cannot be read stops the run with nothing written.\n"
    "--output FILE writes to FILE instead of standard output. FILE is replaced only when everything was\n"
    "written; a failed run leaves it as it was.\n"
    "--diff OLD.json NEW.json compares two JSON snapshots by full path and lists the rows added, removed and\n"
    "changed (version, description, company, signature). Without NEW.json it compares OLD.json with the\n"
    "system as it is now, listing processes and checking signatures when OLD.json has them.\n"
    "--help shows this text; --version shows the program's version.\n"
    "\n"
    "Exit status: 0 success (with --diff: no differences), 1 differences found by --diff, 2 trouble (the\n"
    "reason goes to standard error), 3 with --vulnerable: a loaded driver is vulnerable, malicious or blocked.\n";

namespace {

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
        } else if (std::strcmp(arg, "--vulnerable") == 0) {
            options.bVulnerable = true;
        } else if (std::strcmp(arg, "--blocklist") == 0) {
            const char* file = value();
            if (!file || !*file) return Fail(error, "missing value for", arg);
            options.blocklists.push_back(file);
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
    if (!options.blocklists.empty() && !options.bVulnerable)
        return Fail(error, "--blocklist needs", "--vulnerable");
    if (diff && options.bVulnerable) return Fail(error, "--diff cannot use", "--vulnerable");
    if (help)
        options.action = CCliOptions::kHelp;
    else if (version)
        options.action = CCliOptions::kVersion;
    else if (diff)
        options.action = CCliOptions::kDiff;
    return TRUE;
}
