#include "scanner/UrlInQueue.h"

#include <stdexcept>
#include <utility>

namespace korvel::scanner {

void TUrlInQueue::Add(std::string Url, std::string Referer, int Depth, int RetryCount) {
    entries_.push_back(Entry{std::move(Url), TUrlObject{RetryCount, Depth, std::move(Referer)}});
}

void TUrlInQueue::Delete(int Position) {
    if (Position < 0 || Position >= Count()) {
        throw std::out_of_range("TUrlInQueue::Delete: position out of range");
    }
    entries_.erase(entries_.begin() + Position);
}

}  // namespace korvel::scanner
