#pragma once
// The block-list check of the dialog's kernel-module rows, on a thread of its own so that start-up and
// Refresh never wait for hashing. One run per refresh: each run has a generation, and every verdict carries
// the generation and the file it belongs to, so that a verdict of an earlier refresh can never label a row
// of a later one. The worker keeps the verdicts and calls notify after each; the window takes them from here
// (a message posted by notify carries nothing that could be lost with the window).
//
// Stop cancels and waits: the check looks at the cancel flag between the chunks it reads, so a stop waits for
// one chunk at most. After Stop returns nothing calls notify any more.

#include "checks/Blocklist.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct CVerdictJob {
    CString file; // the file as the rows name it: the key of its verdict
    CString path; // the file to check, as the version read reaches it
};

struct CVerdictResult {
    unsigned generation = 0;
    CString file;           // the job's; empty for a note on the run as a whole
    CDriverVerdict verdict; // of the file
    CString note;           // of the run

    bool IsRunNote() const { return file.IsEmpty(); }
};

class CVerdictWorker {
public:
    // Checks one file; gives up (any verdict) once cancel is set.
    typedef std::function<CDriverVerdict(const CVerdictJob& job, const std::atomic<bool>& cancel)> Check;
    // Runs first on the worker's thread, before the first check (loading the lists, say). What it returns is
    // delivered as the run's note when it is not empty (a list that could not be read, say).
    typedef std::function<CString(const std::atomic<bool>& cancel)> Prepare;

    CVerdictWorker() = default;
    ~CVerdictWorker() { Stop(); }
    CVerdictWorker(const CVerdictWorker&) = delete;
    CVerdictWorker& operator=(const CVerdictWorker&) = delete;

    // Stops any earlier run and starts this one.
    void Start(unsigned generation, std::vector<CVerdictJob> jobs, Prepare prepare, Check check,
               std::function<void()> notify);
    void Stop();
    // The verdicts that came in since the last call, in the order they came.
    std::vector<CVerdictResult> Take();
    bool Running() const { return m_thread.joinable(); }

    // The body of a run, on whatever thread calls it: the worker's own, or a test's.
    static void Run(unsigned generation, const std::vector<CVerdictJob>& jobs, const Prepare& prepare,
                    const Check& check, const std::atomic<bool>& cancel,
                    const std::function<void(CVerdictResult)>& deliver);

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex; // guards m_results
    std::vector<CVerdictResult> m_results;
};
