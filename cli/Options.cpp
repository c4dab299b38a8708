/*
 * Turns the command line into a CCliOptions, or into one error message that points to --help. A
 * table holds one rule per option: how many values it takes, in which modes it has an effect, and
 * a function that stores its values. ParseOptions walks the arguments left to right, looks up each
 * rule, collects its values and applies them, remembering the rules it met. Only when all
 * arguments are read does it derive the mode from those rules, refuse combinations that make no
 * sense in that mode, and set the action that the caller dispatches on.
 */
#include "cli/Options.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// One string joined from adjacent literals, so each line needs its own \n. Ranges and option names
// are repeated here by hand: a change to kMaxThreads or to a row of kRules has to be made in this
// text as well.
const char kCliUsage[] =
    "Usage:\n"
    "  kernlist-cli [--processes] [--format text|csv|json|ndjson] [--verify] [--third-party] [--threads N]\n"
    "               [--vulnerable [--blocklist FILE]...] [--services] [--memory-integrity] [--output FILE]\n"
    "  kernlist-cli --lists [--blocklist FILE]... [--format text|json] [--output FILE]\n"
    "  kernlist-cli --diff OLD.json [NEW.json] [--processes] [--verify] [--threads N] [--format text|json]\n"
    "               [--output FILE]\n"
    "  kernlist-cli --help | --version\n"
    "\n"
    "Lists every loaded kernel module and, with --processes, every running process, each with the version,\n"
    "description, company and folder of its image file, in the same rows and order as Kernlist's dialog.\n"
    "\n"
    "--format text writes the same fixed-width report that Kernlist's \"Save...\" writes (the default).\n"
    "--format csv writes UTF-8 comma-separated values with a header row; --format json writes one UTF-8\n"
    "document; --format ndjson writes one JSON object per row and line, with Elastic Common Schema field\n"
    "names, for log pipelines. All three add the kind of each row, its full path, the load order, image base\n"
    "and image size of modules and the id of processes; in json and ndjson a cell without data is null.\n"
    "--verify checks the signature of every file, embedded or through the system's catalogs, and adds the\n"
    "verdict: signed with the signer's name, unsigned, invalid with the reason, or error; for a file signed\n"
    "through a catalog, the catalog; and the origin of a valid signature: windows (a component of Windows),\n"
    "whql (a driver signed through Microsoft's hardware program) or third-party. It is slow. It needs\n"
    "--format csv, json or ndjson: the text report has no column for it.\n"
    "--third-party lists only the rows that are not components of Windows, checking signatures as --verify\n"
    "does; with any format.\n"
    "--threads N checks signatures on N threads (1 to 64; by default one per processor, at most 8).\n"
    "--vulnerable checks the file of every kernel module against lists of known vulnerable and malicious\n"
    "drivers and adds the verdict (vulnerable, malicious, blocked, clean or unreadable with the reason), every\n"
    "match (list, record or rule id, name, the property that matched) and the file's hashes (SHA-256, SHA-1,\n"
    "MD5 and the Authenticode image hashes). A sample of the snapshot matches on its hashes, never on its name.\n"
    "The built-in list is a snapshot of the LOLDrivers list of 2026-08-12 (Apache License 2.0). The text\n"
    "format adds one line per flagged driver after the report.\n"
    "--memory-integrity reports whether memory integrity (hypervisor-protected code integrity) is running,\n"
    "configured but not running, off or unknown on this machine, with where that was read, and judges the\n"
    "file of every kernel module from its PE headers: incompatible with the reasons that Driver Verifier's\n"
    "code integrity checks name (0x2003 a section both writable and executable, 0x2004 a section alignment\n"
    "that is no multiple of the page size, 0x2005 the import address table in an executable section),\n"
    "compatible as far as the file tells (what a driver does at run time, 0x2000 to 0x2002, no file can tell)\n"
    "or unreadable with the reason. An incompatible driver of the driver store names its package (oemNN.inf,\n"
    "for pnputil /delete-driver) and provider. The text format adds one line per incompatible driver.\n"
    "--blocklist FILE (with --vulnerable or --lists, may be repeated) adds a list: an App Control policy\n"
    "(SiPolicy XML, whose deny rules for kernel drivers count as blocked), LOLDrivers' drivers.json or\n"
    "drivers.csv as published, or a newer copy of the snapshot in its tab-separated form; in UTF-8, or UTF-16\n"
    "with its byte order mark. A list that cannot be read stops the run with nothing written. When the\n"
    "built-in list is more than 180 days old, --vulnerable says so on standard error.\n"
    "--lists shows the lists that --vulnerable would check against, one line each: the file, its kind, what\n"
    "it says of itself (the snapshot's source and date; a policy's PolicyID, VersionEx and name), how many\n"
    "records and samples or rules it holds, and its rules that cannot be evaluated, by kind.\n"
    "--services joins every kernel module with the driver service that names its file and adds the service's\n"
    "name, display name, type, start type (boot, system, automatic, on demand or disabled), state, image path\n"
    "as registered and the file that it names. A module that no service names is flagged \"no service\" (not\n"
    "the kernel image and the hardware layer, which the boot loader loads), one whose file name a service\n"
    "gives to another file \"service image differs\". In csv, json and ndjson it also lists, after the loaded\n"
    "rows, a row of kind service for the file of every driver service that is not loaded, which --verify and\n"
    "--vulnerable check as any driver. The text format keeps the report and adds one line per flagged module.\n"
    "--output FILE writes to FILE instead of standard output. FILE is replaced only when everything was\n"
    "written; a failed run leaves it as it was.\n"
    "--diff OLD.json NEW.json compares two snapshots (written with --format json or ndjson) by full path and\n"
    "lists the rows added, removed and changed (version, description, company, signature). Without NEW.json\n"
    "it compares OLD.json with the system as it is now, listing processes and checking signatures when\n"
    "OLD.json has them or when --processes or --verify asks for them. Rows of kind service are left out: the\n"
    "comparison is of what is loaded and running.\n"
    "--help shows this text; --version shows the program's version.\n"
    "\n"
    "Each option may be given once, except --blocklist. An option that does nothing in the chosen mode is an\n"
    "error.\n"
    "\n"
    "Exit status: 0 success (with --diff: no differences), 1 differences found by --diff, 2 trouble (the\n"
    "reason goes to standard error), 3 with --vulnerable: a loaded driver is vulnerable, malicious or blocked,\n"
    "4 with --vulnerable: the check is incomplete: nothing was flagged, but the file of a loaded driver could\n"
    "not be read. Both are decided on every driver checked, also those that --third-party leaves out.\n";

namespace {

// The modes that a command line chooses; each option names the modes in which it does something.
enum Mode : unsigned {
    // Each mode is a bit of its own, so that a rule can name several modes with | and
    // CheckCombination can test the chosen one with a single &.
    kModeList = 1,
    kModeDiffLive = 2,
    kModeDiffFiles = 4,
    kModeHelp = 8,
    kModeVersion = 16,
    kModeLists = 32
};
// Either form of --diff, for rules and checks that do not care whether the second snapshot is a
// file or the running system.
const unsigned kModeDiff = kModeDiffLive | kModeDiffFiles;

// The wording completes the message "does nothing with ...", which is why the modes read as
// options or as "a list". The default stands for kModeList.
const char* ModeName(unsigned mode) {
    switch (mode) {
    case kModeDiffLive:
        return "--diff";
    case kModeDiffFiles:
        return "--diff with two snapshots";
    case kModeHelp:
        return "--help";
    case kModeVersion:
        return "--version";
    case kModeLists:
        return "--lists";
    default:
        return "a list";
    }
}

// Pointers into argv, not copies of the text: they are good only as long as argv is.
typedef std::vector<const char*> Values;

// How many values an option takes, each a separate argument that is not itself an option.
enum Arity {
    kFlag,      // none
    kOne,       // one
    kOneOrTwo,  // one, and a second one when the next argument is not an option
    // TakeValues reads this like kOne, one value at a time; only the duplicate test in
    // ParseOptions tells the two apart.
    kRepeatable // one per occurrence, and the option may occur again
};

// The rows of kRules fill these fields by position, so their order matters. The function in apply
// runs only after TakeValues has succeeded: it may read values[0] without a test unless the arity
// is kFlag, and values[1] only after looking at the size.
struct OptionRule {
    const char* name;
    Arity arity;
    unsigned modes; // where it does something
    // Takes the values into the options; FALSE with the message when a value is wrong.
    BOOL (*apply)(CCliOptions& options, const Values& values, CString& error);
};

// Returns FALSE so that a caller can report and leave in one statement. The option or value goes
// last, in quotes: ApplyFormat given "xml" yields "kernlist-cli: unknown format 'xml' (try
// 'kernlist-cli --help')".
BOOL Fail(CString& error, const char* what, const char* option) {
    error.Format("kernlist-cli: %s '%s' (try 'kernlist-cli --help')", what, option);
    return FALSE;
}

// The same, for a message that names the option first.
BOOL FailOption(CString& error, const char* option, const char* what) {
    error.Format("kernlist-cli: '%s' %s (try 'kernlist-cli --help')", option, what);
    return FALSE;
}

// The comparison is exact, so "JSON" is refused. On an unknown name options.format keeps its
// earlier value.
BOOL ApplyFormat(CCliOptions& options, const Values& values, CString& error) {
    static const struct {
        const char* name;
        CCliOptions::Format format;
    } kFormats[] = {{"text", CCliOptions::kText},
                    {"csv", CCliOptions::kCsv},
                    {"json", CCliOptions::kJson},
                    {"ndjson", CCliOptions::kNdjson}};
    for (const auto& known : kFormats)
        if (std::strcmp(values[0], known.name) == 0) {
            options.format = known.format;
            return TRUE;
        }
    return Fail(error, "unknown format", values[0]);
}

// The limit is also written out in the message of ApplyThreads and in kCliUsage; all three have to
// agree.
const unsigned long kMaxThreads = 64;

BOOL ApplyThreads(CCliOptions& options, const Values& values, CString& error) {
    const char* count = values[0];
    char* end = nullptr;
    unsigned long threads = std::strtoul(count, &end, 10);
    // strtoul alone is too lenient: it skips leading spaces and takes a sign, so the first
    // character must be a digit, and *end must be the terminator, which refuses "8x". A number too
    // large for the type comes back as ULONG_MAX and fails the upper limit. Zero is refused as
    // well, since CheckCombination takes a nonzero nThreads to mean that the option was given.
    if (*count < '0' || *count > '9' || *end || threads < 1 || threads > kMaxThreads)
        return Fail(error, "--threads takes a number from 1 to 64, not", count);
    options.nThreads = static_cast<unsigned>(threads);
    return TRUE;
}

// Every option, one row each: a new option is a new row, and its field in CCliOptions.
const OptionRule kRules[] = {
    {"--processes", kFlag, kModeList | kModeDiffLive,
     [](CCliOptions& o, const Values&, CString&) {
         o.bProcesses = true;
         return TRUE;
     }},
    {"--verify", kFlag, kModeList | kModeDiffLive,
     [](CCliOptions& o, const Values&, CString&) {
         o.bVerify = true;
         return TRUE;
     }},
    {"--third-party", kFlag, kModeList,
     [](CCliOptions& o, const Values&, CString&) {
         o.bThirdParty = true;
         return TRUE;
     }},
    {"--threads", kOne, kModeList | kModeDiffLive, ApplyThreads},
    {"--format", kOne, kModeList | kModeDiff | kModeLists, ApplyFormat},
    {"--output", kOne, kModeList | kModeDiff | kModeLists,
     [](CCliOptions& o, const Values& v, CString&) {
         o.output = v[0];
         return TRUE;
     }},
    {"--diff", kOneOrTwo, kModeDiff,
     [](CCliOptions& o, const Values& v, CString&) {
         o.diffOld = v[0];
         // With one value diffNew stays empty, and that emptiness is what ChosenMode later reads
         // as a comparison with the running system.
         if (v.size() > 1) o.diffNew = v[1];
         return TRUE;
     }},
    {"--vulnerable", kFlag, kModeList,
     [](CCliOptions& o, const Values&, CString&) {
         o.bVulnerable = true;
         return TRUE;
     }},
    {"--lists", kFlag, kModeLists, [](CCliOptions&, const Values&, CString&) { return TRUE; }},
    {"--services", kFlag, kModeList,
     [](CCliOptions& o, const Values&, CString&) {
         o.bServices = true;
         return TRUE;
     }},
    {"--blocklist", kRepeatable, kModeList | kModeLists,
     [](CCliOptions& o, const Values& v, CString&) {
         // Appends rather than assigns, because this option may come several times; the files keep
         // the order of the command line.
         o.blocklists.push_back(v[0]);
         return TRUE;
     }},
    {"--memory-integrity", kFlag, kModeList,
     [](CCliOptions& o, const Values&, CString&) {
         o.bMemoryIntegrity = true;
         return TRUE;
     }},
    {"--help", kFlag, kModeHelp, [](CCliOptions&, const Values&, CString&) { return TRUE; }},
    {"--version", kFlag, kModeVersion, [](CCliOptions&, const Values&, CString&) { return TRUE; }},
};

// The result points into the static table, so a rule's address identifies its option: ParseOptions
// finds duplicates by comparing pointers. Names must match in full; abbreviations and the form
// --format=json find no rule.
const OptionRule* FindRule(const char* name) {
    for (const OptionRule& rule : kRules)
        if (std::strcmp(rule.name, name) == 0) return &rule;
    return nullptr;
}

// The second character is read only when the first is a dash, so an empty argument is not read
// past its end. A single dash does not make an option: "-" or "-x" can be the value of --output.
bool IsOption(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

// The values of the option at argv[i], moving i past them; FALSE with the message when one is missing or
// empty (an unset shell variable gives an empty argument, and no file or format has an empty name).
BOOL TakeValues(const OptionRule& rule, int argc, const char* const* argv, int& i, Values& values, CString& error) {
    // ParseOptions reuses one vector for all options, so the values of the option before must go
    // first.
    values.clear();
    if (rule.arity == kFlag) return TRUE;
    size_t most = rule.arity == kOneOrTwo ? 2 : 1;
    // Looks one argument ahead and advances i only for what it takes. For "--diff a.json b.json
    // --verify" it takes both files and leaves i on b.json, and the loop's ++i then reaches
    // --verify. In "--diff a.json --verify b.json" it stops after a.json, and b.json is later
    // refused as an unexpected argument.
    while (values.size() < most && i + 1 < argc && !IsOption(argv[i + 1]))
        values.push_back(argv[++i]);
    if (values.empty()) return Fail(error, "missing value for", rule.name);
    for (const char* value : values)
        if (!*value) return Fail(error, "empty value for", rule.name);
    return TRUE;
}

// The mode that the options given choose: --help before --version before --diff before a list.
unsigned ChosenMode(const std::vector<const OptionRule*>& given, const CCliOptions& options) {
    // Looks options up by name among the rules met. That is how --help, --version and --lists take
    // effect, as their apply functions store nothing.
    auto has = [&](const char* name) {
        for (const OptionRule* rule : given)
            if (std::strcmp(rule->name, name) == 0) return true;
        return false;
    };
    if (has("--help")) return kModeHelp;
    if (has("--version")) return kModeVersion;
    // Depends on the values of --diff being applied already, so the mode can be chosen only after
    // the last argument.
    if (has("--diff")) return options.diffNew.IsEmpty() ? kModeDiffLive : kModeDiffFiles;
    if (has("--lists")) return kModeLists;
    return kModeList;
}

// The default covers both modes of --diff, which share one action; whoever carries it out tells
// them apart by whether diffNew is empty.
CCliOptions::Action ActionOf(unsigned mode) {
    switch (mode) {
    case kModeHelp:
        return CCliOptions::kHelp;
    case kModeVersion:
        return CCliOptions::kVersion;
    case kModeList:
        return CCliOptions::kList;
    case kModeLists:
        return CCliOptions::kLists;
    default:
        return CCliOptions::kDiff;
    }
}

// What the options mean together: each does something in the chosen mode, and the format suits it.
BOOL CheckCombination(const std::vector<const OptionRule*>& given, unsigned mode, const CCliOptions& options,
                      CString& error) {
    // Refuses an option without effect instead of ignoring it. For example --processes has the
    // modes 1 | 2 = 3; with two snapshot files the mode is 4, and 3 & 4 is 0, so the run ends with
    // "'--processes' does nothing with --diff with two snapshots". In the same way --help together
    // with --version is an error, as --help wins the mode.
    for (const OptionRule* rule : given)
        if (!(rule->modes & mode)) {
            CString what;
            what.Format("does nothing with %s", ModeName(mode));
            return FailOption(error, rule->name, what);
        }
    if ((mode & kModeDiff) && (options.format == CCliOptions::kCsv || options.format == CCliOptions::kNdjson))
        return Fail(error, "--diff cannot write", options.format == CCliOptions::kCsv ? "csv" : "ndjson");
    // Only --verify is refused with text. --third-party passes, because it uses the signatures to
    // choose rows and needs no column for them.
    if (mode == kModeList && options.bVerify && options.format == CCliOptions::kText)
        return Fail(error, "--verify needs --format csv, json or ndjson, not", "text");
    // Limited to a list on purpose: with a live --diff the old snapshot may itself call for
    // signature checks, which is not known until it is read, so --threads alone is accepted there.
    if (mode == kModeList && options.nThreads && !options.bVerify && !options.bThirdParty)
        return Fail(error, "nothing to check on threads: add --verify or --third-party to", "--threads");
    if (mode == kModeLists && (options.format == CCliOptions::kCsv || options.format == CCliOptions::kNdjson))
        return Fail(error, "--lists cannot write", options.format == CCliOptions::kCsv ? "csv" : "ndjson");
    // Tested for a list only, since --lists reads the given files without --vulnerable.
    if (mode == kModeList && !options.blocklists.empty() && !options.bVulnerable)
        return Fail(error, "--blocklist needs", "--vulnerable");
    return TRUE;
}

} // namespace

// When this returns FALSE, options may hold the values applied before the error, so they are not
// to be used; error then has the message.
BOOL ParseOptions(int argc, const char* const* argv, CCliOptions& options, CString& error) {
    options = CCliOptions();
    std::vector<const OptionRule*> given;
    Values values;
    // Starts at 1 because argv[0] is the program's name. TakeValues moves i as well, past the
    // values it takes.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const OptionRule* rule = FindRule(arg);
        if (!rule) return Fail(error, arg[0] == '-' ? "unknown option" : "unexpected argument", arg);
        // Compared before the rule is added to given; afterwards every rule would find itself and
        // count as a duplicate.
        for (const OptionRule* earlier : given)
            if (earlier == rule && rule->arity != kRepeatable) return FailOption(error, arg, "may be given only once");
        given.push_back(rule);
        // The order within the condition matters: apply is skipped when TakeValues fails, so it
        // never indexes an empty list of values.
        if (!TakeValues(*rule, argc, argv, i, values, error) || !rule->apply(options, values, error)) return FALSE;
    }
    unsigned mode = ChosenMode(given, options);
    if (!CheckCombination(given, mode, options, error)) return FALSE;
    options.action = ActionOf(mode);
    return TRUE;
}
