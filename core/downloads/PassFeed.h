#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace korvel::core {

// Hands rows that became ready for download to the pass that runs, so that
// they start at once instead of waiting for the next pass. The runner feeds
// from the main thread; the pass attaches its download loop once it has
// taken its rows and detaches when it ends. Rows fed before the loop is
// attached are handed over when it attaches.
class PassFeed {
public:
    // Any thread: gives `key` to the pass. False once the pass has stopped
    // taking rows (its loop has ended or is ending): a later pass must take
    // the row.
    bool Feed(std::uint64_t key);

    // What takes a row in the running pass: false once it takes no more.
    using Sink = std::function<bool(std::uint64_t key)>;

    // Pass thread.
    void Attach(Sink sink);
    void Detach();

private:
    std::mutex mutex_;
    Sink sink_;                         // empty while no loop is attached
    std::vector<std::uint64_t> early_;  // fed before the loop was attached
    bool closed_ = false;
};

}  // namespace korvel::core
