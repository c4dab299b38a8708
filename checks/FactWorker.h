#pragma once
// A check of the dialog's rows on a thread of its own, so that start-up and Refresh never wait for it: the
// block lists' verdicts, the signatures, the hashes. The thread is made at the first run and waits for the next
// once a run has ended: under Wine a thread took 5 ms to start and 1 to end, a fifth of a refresh of a few
// rows. One run per refresh, or per column shown: each run has a
// generation, and every fact carries the generation and the file it belongs to, so that a fact of an earlier
// refresh can never label a row of a later one. The worker keeps the facts and calls notify after each; the
// window takes them from here (a message posted by notify carries nothing that could be lost with the window).
//
// Stop cancels and waits: a check looks at the cancel flag between the chunks it reads, so a stop waits for one
// chunk at most (a signature check, for one file); Prepare looks at it between the pieces of the lists it reads
// and around each list's parse. After Stop returns nothing calls notify any more. An exception of Prepare or of a
// check (a failed allocation) ends the run, delivered as its note: on the worker's thread it would end the
// program.

#include "framework/String.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct CFactJob {
    CString file; // the file as the rows name it: the key of its fact
    CString path; // the file to check, as the version read reaches it
};

template <class Fact> struct CFactResult {
    unsigned generation = 0;
    CString file;    // the job's; empty for a note on the run as a whole
    Fact fact;       // of the file
    CString note;    // of the run: what Prepare returned
    CString stopped; // of the run: why it ended before its last file (an exception, by its text)

    bool IsRunNote() const { return file.IsEmpty(); }
};

// An exception as a run's note says it: "out of memory", its what(), or "an unexpected error".
CString FailureText(const std::exception_ptr& failure);

template <class Fact> class CFactWorker {
public:
    typedef CFactResult<Fact> Result;
    // Checks one file; gives up (any fact) once cancel is set.
    typedef std::function<Fact(const CFactJob& job, const std::atomic<bool>& cancel)> Check;
    // Runs first on the worker's thread, before the first check (loading the lists, say). What it returns is
    // delivered as the run's note when it is not empty (a list that could not be read, say).
    typedef std::function<CString(const std::atomic<bool>& cancel)> Prepare;

    CFactWorker() = default;
    ~CFactWorker() {
        Stop();
        if (!m_thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_runMutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    CFactWorker(const CFactWorker&) = delete;
    CFactWorker& operator=(const CFactWorker&) = delete;

    // Stops any earlier run and starts this one. The calls are destroyed on the worker's thread, when its run
    // ends: whatever they alone hold goes there.
    void Start(unsigned generation, std::vector<CFactJob> jobs, Prepare prepare, Check check,
               std::function<void()> notify) {
        Stop();
        m_cancel = false;
        m_done = false;
        std::lock_guard<std::mutex> lock(m_runMutex);
        m_run = [this, generation, jobs = std::move(jobs), prepare = std::move(prepare), check = std::move(check),
                 notify = std::move(notify)]() mutable {
            Run(generation, jobs, prepare, check, m_cancel, [this, &notify](Result result) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_results.push_back(std::move(result));
                }
                notify();
            });
            prepare = nullptr;
            check = nullptr;
            m_done = true;
            if (!m_cancel) notify(); // the end of the run, which a window may wait for to sort by the facts
        };
        m_busy = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Serve(); });
        m_wake.notify_one();
    }

    void Stop() {
        m_cancel = true;
        {
            std::unique_lock<std::mutex> lock(m_runMutex);
            m_idle.wait(lock, [this] { return !m_busy; });
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.clear();
    }

    // The facts that came in since the last call, in the order they came.
    std::vector<Result> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Result> taken;
        taken.swap(m_results);
        return taken;
    }
    bool Running() const { return m_busy && !m_done; }
    // The run has checked its last file (also when it had none); false again at the next Start.
    bool Done() const { return m_done; }

    // The body of a run, on whatever thread calls it: the worker's own, or a test's.
    static void Run(unsigned generation, const std::vector<CFactJob>& jobs, const Prepare& prepare, const Check& check,
                    const std::atomic<bool>& cancel, const std::function<void(Result)>& deliver) {
        try {
            RunChecks(generation, jobs, prepare, check, cancel, deliver);
        } catch (...) {
            if (cancel) return;
            Result result;
            result.generation = generation;
            result.stopped = FailureText(std::current_exception());
            try {
                deliver(std::move(result));
            } catch (...) {
                // Not even the note could be kept: the rows stay as they are.
            }
        }
    }

private:
    // The worker's thread: each run given to it, one at a time, until the worker goes. A run's calls are
    // destroyed here, before the run counts as ended.
    void Serve() {
        std::unique_lock<std::mutex> lock(m_runMutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_run; });
            if (m_quit) return;
            std::function<void()> run = std::move(m_run);
            m_run = nullptr;
            lock.unlock();
            run();
            run = nullptr;
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    static void RunChecks(unsigned generation, const std::vector<CFactJob>& jobs, const Prepare& prepare,
                          const Check& check, const std::atomic<bool>& cancel,
                          const std::function<void(Result)>& deliver) {
        CString note = prepare ? prepare(cancel) : CString();
        if (cancel) return;
        if (!note.IsEmpty()) {
            Result result;
            result.generation = generation;
            result.note = note;
            deliver(std::move(result));
        }
        for (const CFactJob& job : jobs) {
            if (cancel) return;
            Result result;
            result.generation = generation;
            result.file = job.file;
            result.fact = check(job, cancel);
            if (cancel) return; // a cancelled check's fact may be cut short: never deliver it
            deliver(std::move(result));
        }
    }

    std::thread m_thread;
    std::mutex m_runMutex;           // guards m_run, m_busy and m_quit
    std::condition_variable m_wake;  // a run was given, or the worker goes
    std::condition_variable m_idle;  // a run has ended
    std::function<void()> m_run;     // the run given and not yet begun
    std::atomic<bool> m_busy{false}; // a run was given and has not ended
    bool m_quit = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex; // guards m_results
    std::vector<Result> m_results;
};
