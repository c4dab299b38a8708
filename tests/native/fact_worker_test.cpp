// The worker that checks the dialog's rows: what a run delivers and in which order, that a stop cancels
// between files and delivers nothing after, and that a new run leaves nothing of the one before. The checks
// here are plain functions giving block-list verdicts, so the worker's own thread runs for real.

#include "checks/DriverVerdicts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<CVerdictJob> Jobs(std::initializer_list<unsigned> ids) {
    std::vector<CVerdictJob> jobs;
    for (unsigned id : ids) {
        CVerdictJob job;
        job.file.Format("%u", id);
        job.path.Format("C:\\drivers\\%u.sys", id);
        jobs.push_back(job);
    }
    return jobs;
}

// A verdict that names the file it was made for.
CDriverVerdict Named(const CVerdictJob& job) {
    CDriverVerdict verdict;
    verdict.status = CDriverVerdict::kUnreadable;
    verdict.reason = job.path;
    return verdict;
}

std::string Describe(const std::vector<CVerdictResult>& results) {
    std::string text;
    for (const CVerdictResult& r : results)
        text += std::to_string(r.generation) + "/" + (r.IsRunNote() ? "run" : r.file.str()) + " " +
                (!r.IsRunNote()        ? r.fact.reason.str()
                 : r.stopped.IsEmpty() ? "note: " + r.note.str()
                                       : "stopped: " + r.stopped.str()) +
                "; ";
    return text;
}

TEST(FactWorker, ARunPreparesThenDeliversEachRowInOrderWithItsGeneration) {
    std::vector<std::string> calls;
    std::vector<CVerdictResult> delivered;
    std::atomic<bool> cancel{false};
    CVerdictWorker::Run(
        7, Jobs({4, 2, 9}),
        [&](const std::atomic<bool>&) {
            calls.push_back("prepare");
            return CString("bad.xml: line 3");
        },
        [&](const CVerdictJob& job, const std::atomic<bool>&) {
            calls.push_back(job.path.str());
            return Named(job);
        },
        cancel, [&](CVerdictResult r) { delivered.push_back(r); });
    EXPECT_EQ((std::vector<std::string>{"prepare", "C:\\drivers\\4.sys", "C:\\drivers\\2.sys", "C:\\drivers\\9.sys"}),
              calls);
    EXPECT_EQ("7/run note: bad.xml: line 3; 7/4 C:\\drivers\\4.sys; 7/2 C:\\drivers\\2.sys; 7/9 C:\\drivers\\9.sys; ",
              Describe(delivered));
}

TEST(FactWorker, ACancelledRunDeliversNeitherTheCutCheckNorLaterRows) {
    std::vector<CVerdictResult> delivered;
    std::atomic<bool> cancel{false};
    int checks = 0;
    CVerdictWorker::Run(
        1, Jobs({1, 2, 3}), nullptr,
        [&](const CVerdictJob& job, const std::atomic<bool>& flag) {
            ++checks;
            if (job.file == "2") cancel = true; // the user closes while the second file is read
            EXPECT_EQ(job.file == "2", flag.load());
            return Named(job);
        },
        cancel, [&](CVerdictResult r) { delivered.push_back(r); });
    EXPECT_EQ(2, checks);
    EXPECT_EQ("1/1 C:\\drivers\\1.sys; ", Describe(delivered));
}

// Counts notifications and lets a test wait for a number of them.
struct Notifications {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    void Notify() {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

TEST(FactWorker, VerdictsComeFromTheWorkersThreadAndAreTakenOnce) {
    CVerdictWorker worker;
    Notifications notes;
    std::thread::id caller = std::this_thread::get_id(), checker;
    worker.Start(
        3, Jobs({5, 6}), nullptr,
        [&](const CVerdictJob& job, const std::atomic<bool>&) {
            checker = std::this_thread::get_id();
            return Named(job);
        },
        [&] { notes.Notify(); });
    ASSERT_TRUE(notes.WaitFor(2));
    worker.Stop();
    EXPECT_NE(caller, checker);
    EXPECT_TRUE(worker.Take().empty()); // Stop drops what nobody took
}

TEST(FactWorker, StopEndsAStuckCheckAndNothingIsNotifiedAfterIt) {
    CVerdictWorker worker;
    Notifications notes;
    std::atomic<bool> inSecondCheck{false};
    worker.Start(
        1, Jobs({1, 2, 3}), nullptr,
        [&](const CVerdictJob& job, const std::atomic<bool>& cancel) {
            if (job.file == "2") {
                inSecondCheck = true;
                while (!cancel)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a long file
            }
            return Named(job);
        },
        [&] { notes.Notify(); });
    ASSERT_TRUE(notes.WaitFor(1));
    while (!inSecondCheck)
        std::this_thread::yield();
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(1, notes.Count());
    EXPECT_TRUE(worker.Take().empty());
}

TEST(FactWorker, ANewRunReplacesTheOldOne) {
    CVerdictWorker worker;
    Notifications notes;
    std::atomic<bool> release{false};
    worker.Start(
        1, Jobs({1, 2}), nullptr,
        [&](const CVerdictJob& job, const std::atomic<bool>& cancel) {
            while (!cancel && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Named(job);
        },
        [&] { notes.Notify(); });
    worker.Start(
        2, Jobs({8}), nullptr, [&](const CVerdictJob& job, const std::atomic<bool>&) { return Named(job); },
        [&] { notes.Notify(); });
    ASSERT_TRUE(notes.WaitFor(2)); // the verdict, then the end of the run; none from the first run
    EXPECT_TRUE(worker.Done());
    EXPECT_EQ("2/8 C:\\drivers\\8.sys; ", Describe(worker.Take()));
    worker.Stop();
    EXPECT_EQ(2, notes.Count());
}

// Every run of a worker is checked on one thread, made at the first run and never the caller's (a count kept
// by the thread goes on from run to run); a worker that goes ends it while it waits for a run.
TEST(FactWorker, RunsShareOneThreadOfTheirOwn) {
    std::vector<int> checksSoFar;
    std::vector<std::thread::id> threads;
    {
        CVerdictWorker worker;
        for (unsigned generation = 1; generation <= 3; ++generation) {
            Notifications notes;
            worker.Start(
                generation, Jobs({generation}), nullptr,
                [&](const CVerdictJob& job, const std::atomic<bool>&) {
                    thread_local int checksOnThisThread = 0;
                    checksSoFar.push_back(++checksOnThisThread);
                    threads.push_back(std::this_thread::get_id());
                    return Named(job);
                },
                [&] { notes.Notify(); });
            ASSERT_TRUE(notes.WaitFor(2)) << generation; // the verdict, then the end of the run
            worker.Stop();
            EXPECT_FALSE(worker.Running()) << generation;
        }
    }
    EXPECT_EQ(std::vector<int>({1, 2, 3}), checksSoFar);
    ASSERT_EQ(3u, threads.size());
    EXPECT_NE(std::this_thread::get_id(), threads[0]);
}

// An exception that left the worker's thread would end the program (a failed allocation over large lists, in the
// x86 build): it ends the run instead, as its note, after the verdicts that came before it.
TEST(FactWorker, AnExceptionEndsTheRunAsItsNote) {
    const struct {
        const char* name;
        int failAt; // 0: Prepare, else the check of that file
        std::function<void()> fail;
        const char* expected;
    } cases[] = {
        {"Prepare runs out of memory", 0, [] { throw std::bad_alloc(); }, "6/run stopped: out of memory; "},
        {"a check runs out of memory", 2, [] { throw std::bad_alloc(); },
         "6/run note: lists; 6/1 C:\\drivers\\1.sys; 6/run stopped: out of memory; "},
        {"a check fails otherwise", 3, [] { throw std::length_error("too long"); },
         "6/run note: lists; 6/1 C:\\drivers\\1.sys; 6/2 C:\\drivers\\2.sys; 6/run stopped: too long; "},
        {"something that is no exception", 1, [] { throw 42; },
         "6/run note: lists; 6/run stopped: an unexpected error; "},
    };
    // The run's two calls, each failing where the case says.
    auto prepare = [](const auto& c) {
        return [&c](const std::atomic<bool>&) {
            if (c.failAt == 0) c.fail();
            return CString("lists");
        };
    };
    auto check = [](const auto& c) {
        return [&c](const CVerdictJob& job, const std::atomic<bool>&) {
            if (job.file == std::to_string(c.failAt).c_str()) c.fail();
            return Named(job);
        };
    };
    for (const auto& c : cases) {
        // On the worker's own thread, where an exception that escapes ends the program.
        CVerdictWorker worker;
        Notifications notes;
        worker.Start(
            6, Jobs({1, 2, 3}),
            prepare(c), check(c),
            [&] { notes.Notify(); });
        // One notification per result, and one more for the end of the run.
        const int expected = static_cast<int>(std::count(c.expected, c.expected + std::strlen(c.expected), ';')) + 1;
        ASSERT_TRUE(notes.WaitFor(expected)) << c.name;
        worker.Stop();
        EXPECT_FALSE(worker.Running()) << c.name;
        EXPECT_TRUE(worker.Done()) << c.name;
        EXPECT_EQ(expected, notes.Count()) << c.name;
    }
    // What is delivered, in order, on the caller's thread.
    for (const auto& c : cases) {
        std::vector<CVerdictResult> delivered;
        std::atomic<bool> cancel{false};
        CVerdictWorker::Run(
            6, Jobs({1, 2, 3}),
            prepare(c), check(c),
            cancel, [&](CVerdictResult r) { delivered.push_back(r); });
        EXPECT_EQ(c.expected, Describe(delivered)) << c.name;
    }
}

TEST(FactWorker, TakeHandsOverWhatCameInSoFar) {
    CVerdictWorker worker;
    Notifications notes;
    worker.Start(
        4, Jobs({1, 2, 3}), nullptr, [&](const CVerdictJob& job, const std::atomic<bool>&) { return Named(job); },
        [&] { notes.Notify(); });
    ASSERT_TRUE(notes.WaitFor(3));
    EXPECT_EQ("4/1 C:\\drivers\\1.sys; 4/2 C:\\drivers\\2.sys; 4/3 C:\\drivers\\3.sys; ", Describe(worker.Take()));
    EXPECT_TRUE(worker.Take().empty());
}

} // namespace
