#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/search/SizeRequest.h"
#include "platform/Dispatcher.h"

namespace korvel::core {

// Asks the sizes of the search's rows on a few worker threads, so that a
// slow server holds up neither the crawl nor the window. Each answer is
// handed back on the main thread, in whatever order the servers give them.
// Threads are started as questions come, up to the number of workers.
class SizeWorkers {
public:
    // As many at once as the scanner's page fetches.
    static constexpr int kDefaultWorkers = 6;
    using Answered = std::function<void(const SizeAnswer& answer)>;

    SizeWorkers(platform::Dispatcher& dispatcher, SizeRequest& sizes,
                int workers = kDefaultWorkers);
    // Cancels everything and waits for the threads; no answer is handed
    // back afterwards.
    ~SizeWorkers();
    SizeWorkers(const SizeWorkers&) = delete;
    SizeWorkers& operator=(const SizeWorkers&) = delete;

    // Main thread: queues the question; `answered` runs on the main thread.
    void Ask(std::string url, Answered answered);
    // Main thread: questions asked (since the last Cancel) whose answer has
    // not been handed back yet.
    std::size_t Pending() const { return pending_; }
    // Main thread: drops the queued questions and aborts the running ones;
    // none of the questions asked so far is answered.
    void Cancel();

private:
    struct Question {
        std::uint64_t generation = 0;
        std::string url;
        Answered answered;
    };

    void Work();
    void Deliver(std::uint64_t generation, const Answered& answered, const SizeAnswer& answer);

    platform::Dispatcher& dispatcher_;
    SizeRequest& sizes_;
    const int maxWorkers_;
    std::size_t pending_ = 0;  // main thread only

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Question> queue_;
    std::vector<std::thread> threads_;
    int idle_ = 0;  // threads waiting for a question
    bool quitting_ = false;
    // Questions of an older generation were cancelled.
    std::atomic<std::uint64_t> generation_{0};
    // Cleared on destruction, so that an answer posted before does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel::core
