#pragma once
// Where kernlist-cli's result goes: standard output, or FILE by way of a temporary file in FILE's folder that
// replaces FILE only once everything has been written, so that a failed run leaves FILE as it was.

#include "framework/File.h"
#include "framework/String.h"

#include <functional>

class COutput {
public:
    COutput() = default;
    ~COutput(); // removes a temporary file that never replaced FILE
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    // Makes the temporary file beside FILE; with an empty FILE the output is standard output. FALSE with
    // the message when FILE's folder cannot take it.
    BOOL Prepare(const CString& file, CString& error);
    // Writes through write, closes, and moves the temporary file over FILE. FALSE with the message when any
    // step fails.
    BOOL Commit(const std::function<void(CStdioFile&)>& write, CString& error);

private:
    DWORD ReplaceError(DWORD error) const; // the error of a failed replace, as the dialog would meet it

    CString m_file; // FILE as given
    CString m_temp; // the temporary file while it exists
};
