// Exporting a crawl's state and going on from it (jobs). Main thread only.
#include "scanner/HttpGet.h"
#include "scanner/HttpScan.h"
#include "scanner/ScanImpl.h"
#include "scanner/VisitedKeys.h"

namespace korvel::scanner {

TScanState THttpScan::ExportState() const {
    const TImpl& impl = *impl_;
    TScanState state;
    for (int i = 0; i < impl.VisitedUrls.Count(); ++i) {
        state.VisitedUrls.push_back(
            {impl.VisitedUrls.Strings(i), impl.VisitedUrls.Objects(i) == 1});
    }
    for (int i = 0; i < impl.VisitedHosts.Count(); ++i) {
        state.VisitedHosts.push_back(impl.VisitedHosts.Strings(i));
    }
    if (!impl.Running) {
        // A crawl that ended with pages that failed still has them to fetch.
        return ended_.Queue.empty() ? state : ended_;
    }
    THttpDwnld& scheduler = *impl.Scheduler;
    // A page in a slot's hands has not had its links handled: it is
    // fetched again when the crawl goes on.
    for (int i = 0; i < scheduler.SlotCount(); ++i) {
        const THttpGet& slot = scheduler.Slot(i);
        if (slot.State >= slotAssigning && slot.State <= slotFailed) {
            state.Queue.push_back(
                {slot.CrackUrl.GetUrl(), slot.Referer, slot.Depth, slot.NextChain});
        }
    }
    const TUrlInQueue& queue = scheduler.Queue();
    for (int i = 0; i < queue.Count(); ++i) {
        state.Queue.push_back({queue.Url(i), queue.Object(i).Referer, queue.Object(i).Depth,
                               queue.Object(i).NextChain});
    }
    const TUrlInQueue& failed = scheduler.FailedPages();
    for (int i = 0; i < failed.Count(); ++i) {
        state.Queue.push_back({failed.Url(i), failed.Object(i).Referer, failed.Object(i).Depth,
                               failed.Object(i).NextChain});
    }
    return state;
}

void THttpScan::KeepEndedCrawl(bool Active) {
    const TImpl& impl = *impl_;
    ended_ = TScanState{};
    const TUrlInQueue& failed = impl.Scheduler->FailedPages();
    if (Active || failed.Count() == 0) {
        return;
    }
    // Taken before the visited lists are emptied at the end: the pages
    // fetched again later must not bring back links met already.
    for (int i = 0; i < impl.VisitedUrls.Count(); ++i) {
        ended_.VisitedUrls.push_back(
            {impl.VisitedUrls.Strings(i), impl.VisitedUrls.Objects(i) == 1});
    }
    for (int i = 0; i < impl.VisitedHosts.Count(); ++i) {
        ended_.VisitedHosts.push_back(impl.VisitedHosts.Strings(i));
    }
    for (int i = 0; i < failed.Count(); ++i) {
        ended_.Queue.push_back({failed.Url(i), failed.Object(i).Referer, failed.Object(i).Depth,
                                failed.Object(i).NextChain});
    }
}

bool THttpScan::StartWithState(const TScanState& State) {
    if (impl_->Running || State.Queue.empty()) {
        return false;
    }
    resumeState_ = &State;
    bool started = false;
    try {
        started = Start();
    } catch (...) {
        resumeState_ = nullptr;
        throw;
    }
    resumeState_ = nullptr;
    return started;
}

void THttpScan::QueueState(const TScanState& State) {
    TImpl& impl = *impl_;
    impl.VisitedUrls.SetText("");
    impl.VisitedHosts.SetText("");
    int found = -1;
    int insertAt = -1;
    for (const auto& visited : State.VisitedUrls) {
        if (!impl.VisitedUrls.FindOrInsert(RefreshedVisitedKey(visited.Url), found, insertAt,
                                           true)) {
            impl.VisitedUrls.SetObject(insertAt, visited.Page ? 1 : 0);
        }
    }
    for (const auto& host : State.VisitedHosts) {
        impl.VisitedHosts.FindOrInsert(host, found, insertAt, true);
    }
    // The first URL fires OnUpdatedStats with zeros and OnWorking with true.
    for (const auto& queued : State.Queue) {
        impl.Scheduler->Enqueue(queued.Url, queued.Referer, queued.Depth, 0, queued.NextChain);
    }
}

}  // namespace korvel::scanner
