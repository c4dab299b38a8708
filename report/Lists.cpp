// The block lists, each on its line or as its JSON object.

#include "report/Lists.h"

#include "framework/Mbcs.h"
#include "report/Export.h"
#include "report/Json.h"

#include <vector>

namespace {

// Both writers take the lists through here, so the text and the JSON show them in the order of
// Lists().
std::vector<CListProvenance> Provenance(const CBlocklists& lists) {
    std::vector<CListProvenance> all;
    for (const CBlocklists::List& list : lists.Lists())
        all.push_back(ProvenanceOf(list));
    return all;
}

// "a, b, c" of the parts that are not empty.
CString Joined(const std::vector<CString>& parts) {
    CString text;
    for (const CString& part : parts)
        if (!part.IsEmpty()) text += (text.IsEmpty() ? "" : ", ") + part;
    return text;
}

// An empty value gives an empty string instead of a bare label, and Joined then drops it with its
// comma: a policy with only an ID and a name reads "PolicyID X, name Y".
CString Named(const char* name, const std::string& utf8) {
    return utf8.empty() ? CString() : CString(name) + " " + Utf8ToAnsi(utf8);
}

} // namespace

CString ListLine(const CListProvenance& list) {
    CString about, holds;
    if (list.bPolicy) {
        about = Joined({Named("PolicyID", list.policyId), Named("VersionEx", list.versionEx),
                        Named("name", list.policyName)});
        holds.Format("%u rules", static_cast<unsigned>(list.rules));
    } else {
        if (!list.source.empty()) about = CString(list.source) + " snapshot of " + list.snapshot;
        holds.Format("%u records, %u samples", static_cast<unsigned>(list.records), static_cast<unsigned>(list.samples));
    }
    // The "; " belongs to about, so a list that says nothing of itself reads "kind: file: 3
    // records, 5 samples", with no stray separator.
    CString line = CString(list.kind) + ": " + list.file + ": " + (about.IsEmpty() ? "" : about + "; ") + holds;
    std::vector<CString> skipped;
    for (const auto& kind : list.notEvaluated)
        skipped.push_back(CString(kind.first) + " " + Number(kind.second));
    if (!skipped.empty()) line += "; not evaluated: " + Joined(skipped);
    return line;
}

std::string ListJson(Host& host, const CListProvenance& list) {
    JsonObject json;
    // Only the file name is in the ANSI code page and needs converting; the policy's texts are
    // UTF-8 already, which is why ListLine converts them the other way.
    json.Add("file", JsonQuote(host.AnsiToUtf8(list.file))).Add("kind", JsonQuote(list.kind));
    if (!list.source.empty()) json.Add("source", JsonQuote(list.source)).Add("snapshot", JsonQuote(list.snapshot));
    if (list.bPolicy) {
        if (!list.policyId.empty()) json.Add("policyId", JsonQuote(list.policyId));
        if (!list.versionEx.empty()) json.Add("versionEx", JsonQuote(list.versionEx));
        if (!list.policyName.empty()) json.Add("name", JsonQuote(list.policyName));
        JsonObject skipped;
        for (const auto& kind : list.notEvaluated)
            skipped.Add(kind.first, Number(kind.second));
        // Returning here keeps records and samples out of a policy's object. Unlike in ListLine,
        // notEvaluated is added even when no rule was skipped.
        return json.Add("rules", Number(list.rules)).Add("notEvaluated", skipped.Text()).Text();
    }
    return json.Add("records", Number(list.records)).Add("samples", Number(list.samples)).Text();
}

void WriteListsText(CStdioFile& file, const CBlocklists& lists) {
    // The vector is a temporary, but the range-for keeps it alive until the loop ends, so the
    // reference to each element stays valid.
    for (const CListProvenance& list : Provenance(lists))
        file.Write((ListLine(list) + "\r\n").str());
}

void WriteListsJson(CStdioFile& file, const CBlocklists& lists) {
    Host& host = TheHost();
    file.Write("{\r\n");
    WriteJsonArray(file, "lists", Provenance(lists), [&host](const CListProvenance& list) { return ListJson(host, list); });
    file.Write("\r\n}\r\n");
}
