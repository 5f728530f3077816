#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/Thread.h"

using namespace std::chrono_literals;
using korvel::platform::Dispatcher;
using korvel::platform::Thread;

namespace {

// Records, on the main thread, what its worker synchronised.
class RecordingThread : public Thread {
public:
    RecordingThread(Dispatcher& dispatcher, std::vector<std::string>& log, bool& destroyed)
        : Thread(dispatcher), log_(log), destroyed_(destroyed) {}
    ~RecordingThread() override { destroyed_ = true; }

    std::thread::id syncThread;

protected:
    void Execute() override {
        Synchronize([this] {
            syncThread = std::this_thread::get_id();
            log_.push_back("sync");
        });
    }

private:
    std::vector<std::string>& log_;
    bool& destroyed_;
};

}  // namespace

TEST(DispatcherTest, SynchronizeRunsOnMainThreadWhileWorkerWaits) {
    Dispatcher dispatcher;
    std::atomic<int> value{0};
    std::thread worker([&] {
        dispatcher.Synchronize([&] { value = 1; });
        // The routine has run by the time Synchronize returns.
        EXPECT_EQ(value.load(), 1);
        value = 2;
    });
    EXPECT_TRUE(dispatcher.RunUntil([&] { return value.load() == 2; }, 5s));
    worker.join();
}

TEST(DispatcherTest, SynchronizePassesExceptionsBack) {
    Dispatcher dispatcher;
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            dispatcher.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_TRUE(dispatcher.RunUntil([&] { return caught.load(); }, 5s));
    worker.join();
}

TEST(ThreadTest, TerminationHandlerRunsOnMainThreadAndFreesThread) {
    Dispatcher dispatcher;
    std::vector<std::string> log;
    bool destroyed = false;
    auto* thread = new RecordingThread(dispatcher, log, destroyed);
    std::thread::id handlerThread;
    thread->SetFreeOnTerminate(true);
    thread->SetOnTerminate([&](Thread&) {
        handlerThread = std::this_thread::get_id();
        log.push_back("terminate");
    });
    thread->Resume();
    EXPECT_TRUE(dispatcher.RunUntil([&] { return destroyed; }, 5s));
    EXPECT_EQ(log, (std::vector<std::string>{"sync", "terminate"}));
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST(ThreadTest, SuspendedUntilResumedAndWaitForFinishes) {
    Dispatcher dispatcher;
    std::vector<std::string> log;
    bool destroyed = false;
    {
        RecordingThread thread(dispatcher, log, destroyed);
        dispatcher.WaitAndProcess(50ms);
        EXPECT_TRUE(log.empty());
        thread.Resume();
        EXPECT_TRUE(thread.WaitFor(5s));
        EXPECT_TRUE(thread.Finished());
        EXPECT_EQ(thread.syncThread, std::this_thread::get_id());
    }
    EXPECT_TRUE(destroyed);
}
