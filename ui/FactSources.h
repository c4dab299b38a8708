#pragma once
// The checks that the dialog's columns wait for, each on a worker's thread of its own and only while a column
// shown (or the hiding of Windows components) needs it: which files a check takes, the run that it makes on its
// thread, and where its facts go. A new kind of fact is one more source in DialogFactSources.

#include "checks/FactWorker.h"
#include "checks/FileFacts.h"

#include <functional>
#include <memory>
#include <vector>

class CInventory;

class CFactSource {
public:
    explicit CFactSource(unsigned kind) : m_kind(kind) {}
    virtual ~CFactSource() = default;
    CFactSource(const CFactSource&) = delete;
    CFactSource& operator=(const CFactSource&) = delete;

    unsigned Kind() const { return m_kind; } // a FactKind bit
    // Stops any earlier run and checks the files of the inventory's rows that facts knows nothing of yet, if
    // any. notify is called on the worker's thread after each fact, and at the end of the run.
    virtual void Start(unsigned generation, CInventory& inventory, const CFileFacts& facts,
                       std::function<void()> notify) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    // True once after the run has ended: the time to sort by what it found.
    virtual bool TakeEnd() = 0;
    // The facts of the generation that came in since the last call, put into facts; the files they are of.
    virtual std::vector<CString> Take(unsigned generation, CFileFacts& facts) = 0;
    // What the current run said of itself: what it could not read, or why it stopped; empty when nothing.
    virtual CString Note() const = 0;

private:
    unsigned m_kind;
};

// The rows' files that takes accepts, each once, with the file that the version read reached.
std::vector<CFactJob> FactJobs(CInventory& inventory, const std::function<bool(const CInventoryRow&)>& takes);

// A fact of each file. Run is made on the dialog's thread from the inventory (whatever the run needs of the rows
// is copied then) and prepared on the worker's, where its check runs too, and it goes with the run, on that
// thread:
//   explicit Run(const CInventory& inventory);
//   CString Prepare(const std::atomic<bool>& cancel);  // binds what checking takes; a note, or empty
//   Fact Check(const CFactJob& job, const std::atomic<bool>& cancel);
// Known tells whether the facts hold a row's file already (it is not checked again), Put keeps a fact there.
template <class Fact, class Run> class CFileFactSource : public CFactSource {
public:
    typedef bool (*Takes)(const CInventoryRow& row);
    typedef bool (*Known)(const CFileFacts& facts, const CInventoryRow& row);
    typedef void (*Put)(CFileFacts& facts, const CString& file, Fact&& fact);

    CFileFactSource(unsigned kind, Takes takes, Known known, Put put)
        : CFactSource(kind), m_takes(takes), m_known(known), m_put(put) {}

    void Start(unsigned generation, CInventory& inventory, const CFileFacts& facts,
               std::function<void()> notify) override {
        Stop();
        m_note.Empty();
        const Takes takes = m_takes;
        const Known known = m_known;
        std::vector<CFactJob> jobs =
            FactJobs(inventory, [&](const CInventoryRow& row) { return takes(row) && !known(facts, row); });
        if (jobs.empty()) return;
        auto run = std::make_shared<Run>(inventory);
        auto prepare = [run](const std::atomic<bool>& cancel) { return run->Prepare(cancel); };
        auto check = [run](const CFactJob& job, const std::atomic<bool>& cancel) { return run->Check(job, cancel); };
        run.reset();
        m_bEndTaken = false;
        m_worker.Start(generation, std::move(jobs), std::move(prepare), std::move(check), std::move(notify));
    }
    void Stop() override { m_worker.Stop(); }
    bool Running() const override { return m_worker.Running(); }
    bool TakeEnd() override {
        if (m_bEndTaken || !m_worker.Done()) return false;
        m_bEndTaken = true;
        return true;
    }
    std::vector<CString> Take(unsigned generation, CFileFacts& facts) override {
        std::vector<CString> files;
        for (auto& result : m_worker.Take()) {
            if (result.generation != generation) continue;
            if (result.IsRunNote()) {
                m_note = result.stopped.IsEmpty() ? result.note : result.note + result.stopped;
                continue;
            }
            m_put(facts, result.file, std::move(result.fact));
            files.push_back(result.file);
        }
        return files;
    }
    CString Note() const override { return m_note; }

private:
    Takes m_takes;
    Known m_known;
    Put m_put;
    CFactWorker<Fact> m_worker;
    bool m_bEndTaken = true;
    CString m_note;
};

// Known and Put of a source whose facts are one table of CFileFacts.
template <class Fact, CFactTable<Fact> CFileFacts::*table> bool KnownIn(const CFileFacts& facts, const CInventoryRow& row) {
    return (facts.*table).Of(row) != nullptr;
}
template <class Fact, CFactTable<Fact> CFileFacts::*table> void PutIn(CFileFacts& facts, const CString& file, Fact&& fact) {
    (facts.*table).Set(file, std::move(fact));
}

// The sources of the dialog's columns: the signatures of every row's file, the hashes of the processes' files, the
// driver services of the kernel modules, the memory integrity verdicts of the drivers.
std::vector<std::unique_ptr<CFactSource>> DialogFactSources();
