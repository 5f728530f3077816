#include "scanner/HttpDwnld.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "scanner/HttpGet.h"

namespace korvel::scanner {

namespace {

constexpr int kNotReported = 99999;

}  // namespace

THttpDwnld::THttpDwnld(platform::Dispatcher& dispatcher) : dispatcher_(dispatcher) {
    lastReported_.fill(kNotReported);
}

THttpDwnld::~THttpDwnld() = default;

bool THttpDwnld::Enqueue(const std::string& Url, const std::string& Referer, int Depth,
                         int RetryCount, int NextChain) {
    if (stopped_) {
        return true;
    }
    if (!active_) {
        // The first URL of a crawl clears what an earlier crawl left.
        Reset();
        SetActive(true);
    }
    queue_.Add(Url, Referer, Depth, RetryCount, NextChain);
    wake_->Signal();
    return true;
}

void THttpDwnld::Reset() {
    pagesDone_ = 0;
    failures_ = 0;
    retriesDone_ = 0;
    lastReported_.fill(kNotReported);
    queue_.Clear();
    failed_.Clear();
    if (OnStatistics) {
        OnStatistics(*this, Mode, 0, 0, 0, 0, 0, 0);
    }
}

void THttpDwnld::SetActive(bool Value) {
    active_ = Value;
    if (OnActiveChange) {
        OnActiveChange(*this, Value);
    }
}

void THttpDwnld::SetStopped(bool Value) {
    stopped_ = Value;
    if (Value) {
        for (auto& slot : slots_) {
            slot->AbortFetch();
        }
        wake_->Signal();
    }
}

void THttpDwnld::Log(const std::string& Text) {
    if (OnLogLine) {
        OnLogLine(*this, Text);
    }
}

void THttpDwnld::ResizeSlots() {
    const std::size_t wanted = static_cast<std::size_t>(std::max(0, ConcurrentDownloads));
    if (slots_.size() < wanted) {
        while (slots_.size() < wanted) {
            auto slot = std::make_unique<THttpGet>(dispatcher_);
            slot->State = slotIdle;
            slot->OnFinished = [wake = wake_] { wake->Signal(); };
            slots_.push_back(std::move(slot));
        }
        return;
    }
    // Surplus slots retire once idle; they are freed together when none of
    // them is busy any more.
    bool allRetiring = true;
    for (std::size_t i = wanted; i < slots_.size(); ++i) {
        if (slots_[i]->State == slotIdle) {
            slots_[i]->State = slotRetiring;
        }
        if (slots_[i]->State != slotRetiring) {
            allRetiring = false;
        }
    }
    if (allRetiring) {
        slots_.resize(wanted);
    }
}

int THttpDwnld::NextQueuePosition() const {
    if (!LeavesFirst) {
        return 0;
    }
    // The deepest URL first, the oldest among equals.
    int chosen = 0;
    for (int i = 1; i < queue_.Count(); ++i) {
        if (queue_.Object(i).Depth > queue_.Object(chosen).Depth) {
            chosen = i;
        }
    }
    return chosen;
}

int THttpDwnld::PositionThatMayGo() {
    const int first = NextQueuePosition();
    if (!Request.Context.policy) {
        return first;
    }
    auto& limiter = Request.Context.policy->Limiter();
    if (limiter.TryTurn(queue_.Host(first))) {
        return first;
    }
    // A URL waits in the queue while its host's pace or a pause it asked for
    // does not allow a request yet; the first URL in the same order whose
    // host may go now takes the slot instead of waiting behind it.
    std::vector<int> order(static_cast<std::size_t>(queue_.Count()));
    std::iota(order.begin(), order.end(), 0);
    if (LeavesFirst) {
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return queue_.Object(a).Depth > queue_.Object(b).Depth;
        });
    }
    std::vector<const std::string*> waiting{&queue_.Host(first)};
    for (const int position : order) {
        const std::string& host = queue_.Host(position);
        if (std::any_of(waiting.begin(), waiting.end(),
                        [&host](const std::string* other) { return *other == host; })) {
            continue;
        }
        if (limiter.TryTurn(host)) {
            return position;
        }
        waiting.push_back(&host);
    }
    return -1;
}

void THttpDwnld::StartSlot(int Index) {
    THttpGet& slot = *slots_[Index];
    if (slot.State != slotIdle) {
        return;
    }
    slot.State = slotAssigning;
    if (queue_.Count() == 0) {
        slot.State = slotIdle;
        return;
    }
    const int position = PositionThatMayGo();
    if (position < 0) {
        slot.State = slotIdle;
        return;
    }
    const std::string url = queue_.Url(position);
    const TUrlObject entry = queue_.Object(position);

    slot.OnHeaders = [this](THttpThread& worker, const std::string& pageUrl,
                            const std::string& rawHeaders, int statusCode,
                            const std::string& contentType, std::int64_t contentLength, int depth,
                            bool& accept) {
        RelayHeaders(worker, pageUrl, rawHeaders, statusCode, contentType, contentLength, depth,
                     accept);
    };
    slot.CrackUrl.Crack(url, LocalRoot);
    slot.RetryCount = entry.RetryCount;
    slot.Depth = entry.Depth;
    slot.NextChain = entry.NextChain;
    slot.Referer = entry.Referer;
    slot.Request = Request;
    queue_.Delete(position);

    if (stopped_) {
        slot.State = slotIdle;
        return;
    }
    Log("starting download for " + url);
    // A URL that does not crack returns the slot to idle and is dropped.
    slot.StartFetch();
}

void THttpDwnld::RelayHeaders(THttpThread& Worker, const std::string& Url,
                              const std::string& RawHeaders, int StatusCode,
                              const std::string& ContentType, std::int64_t ContentLength, int Depth,
                              bool& Accept) {
    if (stopped_) {
        return;
    }
    if (Mode == modePages && ContentType.find("htm") == std::string::npos &&
        ContentType.find("css") == std::string::npos) {
        Accept = false;
        return;
    }
    if (OnHeaders) {
        OnHeaders(Worker, Mode, Url, RawHeaders, StatusCode, ContentType, ContentLength, Depth,
                  Accept);
    }
}

void THttpDwnld::Pump() {
    if (slots_.size() != static_cast<std::size_t>(std::max(0, ConcurrentDownloads))) {
        ResizeSlots();
    }
    if (stopped_) {
        queue_.Clear();
    } else {
        const int first = std::min(SlotCount(), ConcurrentDownloads);
        for (int i = 0; i < first && !stopped_; ++i) {
            StartSlot(i);
        }
    }
    ++passCount_;
    // Callbacks may queue URLs or stop the scheduler, never resize the slots,
    // but the length is read afresh anyway.
    for (int i = 0; i < SlotCount(); ++i) {
        THttpGet& slot = *slots_[i];
        switch (slot.State) {
            case slotFinished:
                HandleFinished(slot);
                break;
            case slotSucceeded:
                HandleSucceeded(slot);
                break;
            case slotFailed:
                HandleFailed(slot);
                break;
            default:
                break;
        }
        // A slot freed in this pass, or one that was idle, takes the next
        // URL at once, including URLs queued earlier in this pass; a surplus
        // slot takes no new work.
        if (slot.State == slotIdle && i < ConcurrentDownloads && !stopped_) {
            StartSlot(i);
        }
    }
    // Pages handled late in the walk may have queued URLs that slots earlier
    // in it can take now.
    const int first = std::min(SlotCount(), ConcurrentDownloads);
    for (int i = 0; i < first && !stopped_ && queue_.Count() > 0; ++i) {
        StartSlot(i);
    }
}

void THttpDwnld::HandleFinished(THttpGet& Slot) {
    // The state moves before any callback runs, so a handler that throws
    // cannot leave the slot to be handled again.
    if (Slot.Succeeded) {
        Slot.State = slotSucceeded;
    } else if (Slot.Rejected) {
        // Not HTML or refused: dropped without retry or report.
        Slot.State = slotIdle;
    } else {
        Slot.State = slotFailed;
    }
    Log("thread done: " + Slot.CrackUrl.GetUrl());
    if (Slot.State == slotSucceeded) {
        // The page counts as waiting to be handled until its turn below.
        ReportStatistics();
        HandleSucceeded(Slot);
    }
    // A 2xx other than 200 or a 5xx counts as a failed fetch.
    if (Slot.State == slotFailed) {
        HandleFailed(Slot);
    }
}

void THttpDwnld::HandleSucceeded(THttpGet& Slot) {
    Slot.State = slotIdle;
    const int status = Slot.StatusCode;
    if (status == 200) {
        ++pagesDone_;
        // A rendering that went wrong still gives the page; it is said once.
        if (!Slot.RenderNote.empty() && !stopped_ && OnFetchError) {
            OnFetchError(*this, Mode, Slot.CrackUrl.GetUrl(), status, Slot.RenderNote,
                         Slot.Referer);
        }
        if (!stopped_ && OnPageDone) {
            OnPageDone(*this, Slot);
        }
    } else if ((status >= 201 && status <= 299) || (status >= 500 && status <= 599)) {
        // Treated as a failed fetch.
        Slot.State = slotFailed;
    } else if (!stopped_ && OnFetchError) {
        OnFetchError(*this, Mode, Slot.CrackUrl.GetUrl(), status, "ERROR", Slot.Referer);
    }
}

void THttpDwnld::HandleFailed(THttpGet& Slot) {
    const std::string url = Slot.CrackUrl.GetUrl();
    Slot.State = slotIdle;
    // A page past the size limit is as long on every try: reported at once.
    if (Slot.RetryCount < Retries && Slot.FailReason.empty()) {
        if (!stopped_) {
            queue_.Add(url, Slot.Referer, Slot.Depth, Slot.RetryCount + 1, Slot.NextChain);
            ++retriesDone_;
        }
    } else if (!stopped_) {
        if (Slot.FailReason.empty()) {
            failed_.Add(url, Slot.Referer, Slot.Depth, 0, Slot.NextChain);
        }
        // The fetch's own account names the reason (refused, certificate,
        // redirects, cut body...); a 5xx answer has its status.
        const std::string& reason = Slot.Failure.empty() ? Slot.FailReason : Slot.Failure;
        if (OnFetchError) {
            OnFetchError(*this, Mode, url, Slot.StatusCode, reason, Slot.Referer);
        }
        Log("GetHttp_Error " + url);
        ++failures_;
    }
}

bool THttpDwnld::ReportStatistics() {
    int downloading = 0;
    int toAnalyze = 0;
    for (const auto& slot : slots_) {
        downloading += slot->State == slotFetching ? 1 : 0;
        toAnalyze += slot->State == slotSucceeded ? 1 : 0;
    }
    const int inQueue = queue_.Count();
    const std::array<int, 6> values = {inQueue,    downloading,  toAnalyze,
                                       pagesDone_, retriesDone_, failures_};
    if (values == lastReported_) {
        return false;
    }
    lastReported_ = values;
    if (OnStatistics) {
        OnStatistics(*this, Mode, inQueue, downloading, toAnalyze, pagesDone_, retriesDone_,
                     failures_);
    }
    return true;
}

bool THttpDwnld::IsBusy() {
    const bool changed = ReportStatistics();
    bool anyBusySlot = false;
    for (const auto& slot : slots_) {
        anyBusySlot = anyBusySlot || slot->State > slotIdle;
    }
    const auto now = std::chrono::steady_clock::now();
    if (queue_.Count() == 0 && !anyBusySlot) {
        if (!changed && now - lastBusy_ >= kIdleTime) {
            return false;
        }
    } else {
        lastBusy_ = now;
    }
    if (changed) {
        // The next pass confirms the quiet at once instead of after a pause.
        wake_->Signal();
    }
    return true;
}

}  // namespace korvel::scanner
