#include "core/search/SizeWorkers.h"

#include <chrono>

namespace korvel::core {

SizeWorkers::SizeWorkers(platform::Dispatcher& dispatcher, SizeRequest& sizes, int workers)
    : dispatcher_(dispatcher), sizes_(sizes), maxWorkers_(workers < 1 ? 1 : workers) {}

SizeWorkers::~SizeWorkers() {
    *alive_ = false;
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        queue_.clear();
    }
    ++generation_;
    changed_.notify_all();
    sizes_.AbortRunning();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void SizeWorkers::Ask(std::string url, Answered answered) {
    ++pending_;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({generation_.load(), std::move(url), std::move(answered)});
        // A thread for every question that no idle thread will take.
        if (queue_.size() > static_cast<std::size_t>(idle_) &&
            static_cast<int>(threads_.size()) < maxWorkers_) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    changed_.notify_one();
}

void SizeWorkers::Cancel() {
    pending_ = 0;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    // Before the abort: a question that starts after it sees the new
    // generation and fails at once.
    ++generation_;
    sizes_.AbortRunning();
}

void SizeWorkers::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
        --idle_;
        if (quitting_) {
            return;
        }
        Question question = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        const auto abandoned = [this, generation = question.generation] {
            return generation != generation_.load();
        };
        SizeAnswer answer;
        if (abandoned()) {
            answer.sizeText = "0";
            answer.error = "cancelled";
        } else {
            answer = sizes_.Ask(question.url, abandoned);
        }
        Deliver(question.generation, question.answered, answer);
        lock.lock();
    }
}

// Worker thread: hands the answer to the main thread, where a cancelled
// question or a destroyed pool drops it.
void SizeWorkers::Deliver(std::uint64_t generation, const Answered& answered,
                          const SizeAnswer& answer) {
    dispatcher_.Post([this, alive = alive_, generation, answered, answer] {
        if (!*alive || generation != generation_.load()) {
            return;
        }
        --pending_;
        answered(answer);
    });
}

}  // namespace korvel::core
