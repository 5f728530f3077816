#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "downloadbar/GaugeView.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {

// Remembers every state the bar's gauge went through.
class RecordingGauge : public downloadbar::GaugeView {
public:
    void GaugeChanged(const downloadbar::GaugeState& state) override {
        std::lock_guard lock(mutex_);
        states_.push_back(state);
    }
    std::vector<downloadbar::GaugeState> States() const {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<downloadbar::GaugeState> states_;
};

// A HEAD answer announcing `length` bytes (no length when negative).
inline Reply HeadAnswer(std::int64_t length) {
    if (length < 0) {
        return Reply::Http(200, {}, "", false);
    }
    return Reply::Http(200, {{"Content-Length", std::to_string(length)}}, "");
}

// A 206 answer carrying `body` as the bytes from `first` on of `total`.
inline Reply RangeAnswer(const std::string& body, std::int64_t first, std::int64_t total) {
    return Reply::Http(206,
                       {{"Content-Range", "bytes " + std::to_string(first) + "-" +
                                              std::to_string(first + body.size() - 1) + "/" +
                                              std::to_string(total)}},
                       body);
}

}  // namespace korvel::test
