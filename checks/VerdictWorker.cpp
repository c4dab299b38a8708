// The worker thread of the dialog's block-list check: one run at a time, stopped and replaced at each refresh.

#include "checks/VerdictWorker.h"

void CVerdictWorker::Start(unsigned generation, std::vector<CVerdictJob> jobs, Prepare prepare, Check check,
                           std::function<void()> notify) {
    Stop();
    // Reset only after Stop has joined the earlier thread: reset any sooner, that run could miss
    // its cancellation and go on.
    m_cancel = false;
    m_thread = std::thread([this, generation, jobs = std::move(jobs), prepare = std::move(prepare),
                            check = std::move(check), notify = std::move(notify)] {
        Run(generation, jobs, prepare, check, m_cancel, [this, &notify](CVerdictResult result) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_results.push_back(std::move(result));
            }
            // Called with the lock already released, so a notify that calls Take at once does not
            // block on a mutex its own thread holds.
            notify();
        });
    });
}

// The join comes before the clearing: once the thread has ended nothing can append, so the results
// stay empty. Not to be called from notify, which runs on the worker's thread and would join
// itself.
void CVerdictWorker::Stop() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.clear();
}

std::vector<CVerdictResult> CVerdictWorker::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CVerdictResult> taken;
    // The swap leaves m_results empty under the same lock, so each result is handed out once.
    taken.swap(m_results);
    return taken;
}

void CVerdictWorker::Run(unsigned generation, const std::vector<CVerdictJob>& jobs, const Prepare& prepare,
                         const Check& check, const std::atomic<bool>& cancel,
                         const std::function<void(CVerdictResult)>& deliver) {
    CString note = prepare ? prepare(cancel) : CString();
    // A cancelled prepare may have stopped halfway, so its note is dropped too.
    if (cancel) return;
    if (!note.IsEmpty()) {
        CVerdictResult result;
        result.generation = generation;
        result.note = note;
        deliver(std::move(result));
    }
    for (const CVerdictJob& job : jobs) {
        if (cancel) return;
        CVerdictResult result;
        result.generation = generation;
        result.file = job.file;
        result.verdict = check(job, cancel);
        if (cancel) return; // a cancelled check's verdict may be cut short: never deliver it
        deliver(std::move(result));
    }
}
