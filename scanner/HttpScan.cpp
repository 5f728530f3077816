/*
 * Wires the scanner component to its implementation and fetch scheduler. Construction installs the
 * page processor and places KeepEndedCrawl in front of whatever activity handler the scheduler
 * then has. Start runs the start-up checks, queues StartingUrl or a saved state, and launches a
 * self-freeing TDwnldThread whose ticks drive the implementation's ScanTick and whose termination
 * calls ScanThreadDone. Stop and the destructor only ask the scheduler to stop; the destructor
 * then keeps the dispatcher working until the scan has ended. The rest are property accessors over
 * TImpl and the scheduler; those touching the request settings push them on with
 * SendRequestSettings.
 */
#include "scanner/HttpScan.h"

#include <algorithm>
#include <filesystem>

#include "platform/AsciiText.h"
#include "scanner/ConnectionLimits.h"
#include "scanner/DwnldThread.h"
#include "scanner/PageProcessing.h"
#include "scanner/ScanImpl.h"
#include "scanner/VisitedKeys.h"

namespace korvel::scanner {

THttpScan::THttpScan(platform::Dispatcher& dispatcher, platform::MessageHook messageHook)
    : dispatcher_(dispatcher), impl_(std::make_unique<TImpl>(*this, dispatcher)) {
    impl_->MessageHook = std::move(messageHook);
    // Must come before the wrapper below: the wrapper takes over the OnActiveChange handler in
    // place at this point, and a handler assigned later would replace the wrapper itself.
    InstallPageProcessor(*impl_);
    // Ahead of the relay, which empties the visited lists at the end.
    impl_->Scheduler->OnActiveChange = [this, relay = std::move(impl_->Scheduler->OnActiveChange)](
                                           THttpDwnld& sender, bool active) {
        KeepEndedCrawl(active);
        if (relay) {
            relay(sender, active);
        }
    };
}

THttpScan::~THttpScan() {
    if (impl_->Running) {
        impl_->Scheduler->SetStopped(true);
        // The scan thread's termination clears Running; it runs on this
        // thread, so the dispatcher's work must go on while we wait.
        while (!dispatcher_.RunUntil([this] { return !impl_->Running; },
                                     std::chrono::milliseconds(20))) {
        }
    }
}

void THttpScan::SetMessageHook(platform::MessageHook messageHook) {
    impl_->MessageHook = std::move(messageHook);
}

bool THttpScan::Start() {
    TImpl& impl = *impl_;
    // Starting refuses a Start called back from inside StartChecked, for example from the events
    // the first Enqueue fires.
    if (impl.Running || impl.Starting) {
        return false;
    }
    impl.Starting = true;
    bool started = false;
    // Starting is cleared on every way out; an exception is rethrown unchanged after clearing it.
    try {
        started = StartChecked();
    } catch (...) {
        impl.Starting = false;
        throw;
    }
    impl.Starting = false;
    return started;
}

bool THttpScan::StartChecked() {
    TImpl& impl = *impl_;
    THttpDwnld& scheduler = *impl.Scheduler;
    // The results file is created only when a name is set, no file is open yet and the scheduler
    // is not stopped; a failed create refuses the start before anything is queued.
    if (!scheduler.Stopped() && !impl.ResultsFileOpen() && !impl.ResultsFileName.empty()) {
        if (!impl.ResultsFile.Create(impl.ResultsFileName)) {
            impl.ShowMessage("unable to create file: " + impl.ResultsFileName);
            return false;
        }
    }
    if (impl.StartingUrl.empty()) {
        impl.ShowMessage("no URL specified");
        return false;
    }
    if (!impl.StartUrlParts.Crack(impl.StartingUrl, scheduler.LocalRoot)) {
        impl.ShowMessage("Invalid Url : " + impl.StartingUrl);
        return false;
    }
    // Kept for the property's sake: every fetch cracks its own URL again.
    if (impl.StartUrlParts.Port == 80 && impl.HttpPort != 80) {
        impl.StartUrlParts.Port = impl.HttpPort;
    }
    // Credentials set on the request replace those in the URL; empty ones leave the URL's own.
    if (!impl.Request.Context.userName.empty()) {
        impl.StartUrlParts.UserName = impl.Request.Context.userName;
    }
    if (!impl.Request.Context.password.empty()) {
        impl.StartUrlParts.Password = impl.Request.Context.password;
    }
    // Sent before anything is queued, so the first fetch starts with the current settings.
    impl.SendRequestSettings();
    impl.Gallery.Clear();
    // Set only while StartWithState runs: the state's queue is queued instead of StartingUrl, and
    // the visited check below is skipped.
    if (resumeState_ != nullptr) {
        QueueState(*resumeState_);
    } else {
        const std::string url = impl.StartUrlParts.GetUrl();
        int found = -1;
        int insertAt = -1;
        // A true result refuses the start and no message is shown; Running stays false, so Start
        // may be called again.
        if (impl.VisitedUrls.FindOrInsert(VisitedKey(url), found, insertAt, true)) {
            return false;
        }
        // Otherwise the new entry at insertAt gets the value 1, and the URL is then queued at
        // depth 1 with no retries, as its own referer.
        impl.VisitedUrls.SetObject(insertAt, 1);
        // The first URL of a scan fires OnUpdatedStats with zeros and
        // OnWorking with true from in here.
        scheduler.Enqueue(url, url, 1, 0);
    }

    // The scan thread frees itself; each tick runs ScanTick, its termination calls ScanThreadDone,
    // and it shares the scheduler's Wake.
    auto* thread = new TDwnldThread(dispatcher_);
    thread->SetFreeOnTerminate(true);
    thread->SetOnTerminate([&impl](platform::Thread&) { impl.ScanThreadDone(); });
    thread->OnTick = [&impl] { impl.ScanTick(); };
    thread->Wake = scheduler.Wake();
    impl.ScanThread = thread;
    thread->Resume();
    // Set only here, so every refused path above leaves the scanner idle.
    impl.Running = true;
    return true;
}

bool THttpScan::StartWithUrl(const std::string& Url) {
    // Checked before StartingUrl is touched, so a running scan keeps its URL.
    if (impl_->Running) {
        return false;
    }
    if (!Url.empty()) {
        impl_->StartingUrl = Url;
    }
    return Start();
}

bool THttpScan::Stop() {
    TImpl& impl = *impl_;
    // Refused while a stop is in progress or already asked for. Stopping refuses a nested Stop
    // during SetStopped. While idle nothing is stopped and false is returned, so the next Start is
    // not blocked.
    if (impl.Stopping || impl.Scheduler->Stopped()) {
        return false;
    }
    impl.Stopping = true;
    bool result = false;
    if (impl.Running) {
        impl.Scheduler->SetStopped(true);
        result = true;
    }
    impl.Stopping = false;
    return result;
}

void THttpScan::SetLimiterKeywords(const std::string& Text) {
    // Example: "Cats" and "DOGS" on two lines become the sorted lines cats, dogs.
    impl_->LimiterKeywords.SetText(platform::AsciiLowerCase(Text));
    impl_->LimiterKeywords.Sort();
}

const std::string& THttpScan::Agent() const {
    return impl_->Request.Context.agent;
}
void THttpScan::SetAgent(const std::string& Value) {
    impl_->Request.Context.agent = Value;
    impl_->SendRequestSettings();
}

bool THttpScan::AllowRedirect() const {
    return impl_->AllowRedirect;
}
void THttpScan::SetAllowRedirect(bool Value) {
    impl_->AllowRedirect = Value;
}
bool THttpScan::Classic() const {
    return impl_->Classic;
}
void THttpScan::SetClassic(bool Value) {
    impl_->Classic = Value;
}
bool THttpScan::LargestSrcsetOnly() const {
    return impl_->LargestSrcsetOnly;
}
void THttpScan::SetLargestSrcsetOnly(bool Value) {
    impl_->LargestSrcsetOnly = Value;
}
int THttpScan::NextPages() const {
    return impl_->NextPages;
}
void THttpScan::SetNextPages(int Value) {
    if (Value >= 0) {
        impl_->NextPages = Value;
    }
}
bool THttpScan::FullSizeOnly() const {
    return impl_->FullSizeOnly;
}
void THttpScan::SetFullSizeOnly(bool Value) {
    impl_->FullSizeOnly = Value;
}

int THttpScan::ConcurrentDownloads() const {
    return impl_->Scheduler->ConcurrentDownloads;
}
void THttpScan::SetConcurrentDownloads(int Value) {
    if (Value <= 0) {
        return;
    }
    // Values of 0 or less return before anything changes; otherwise the connection limits are
    // raised to Value as well.
    impl_->Scheduler->ConcurrentDownloads = Value;
    RaiseConnectionLimits(Value);
}

int THttpScan::DepthSearchLevel() const {
    return impl_->Scheduler->DepthSearchLevel;
}
void THttpScan::SetDepthSearchLevel(int Value) {
    if (Value > 0) {
        impl_->Scheduler->DepthSearchLevel = Value;
    }
}

const std::string& THttpScan::FileOfResults() const {
    return impl_->ResultsFileName;
}
void THttpScan::SetFileOfResults(const std::string& Value) {
    impl_->ResultsFileName = Value;
    // Example: "out.txt" becomes <current folder>/Download/out.txt; "logs/out.txt" and an empty
    // name stay as given, as does any name when the current folder can't be read.
    if (Value.empty() || Value.find('/') != std::string::npos) {
        return;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (!error) {
        impl_->ResultsFileName = (folder / "Download" / Value).string();
    }
}

int THttpScan::HttpPort() const {
    return impl_->HttpPort;
}
void THttpScan::SetHttpPort(int Value) {
    // Calls no SendRequestSettings: it is read when StartChecked fixes the start URL's port.
    impl_->HttpPort = Value;
}

bool THttpScan::KeywordsFilterEnabled() const {
    return impl_->KeywordsFilterEnabled;
}
void THttpScan::SetKeywordsFilterEnabled(bool Value) {
    impl_->KeywordsFilterEnabled = Value;
}

bool THttpScan::KeywordsLimiterEnabled() const {
    return impl_->KeywordsLimiterEnabled;
}
void THttpScan::SetKeywordsLimiterEnabled(bool Value) {
    impl_->KeywordsLimiterEnabled = Value;
}

bool THttpScan::LeavesFirst() const {
    return impl_->Scheduler->LeavesFirst;
}
void THttpScan::SetLeavesFirst(bool Value) {
    impl_->Scheduler->LeavesFirst = Value;
}

TLinkReport THttpScan::LinkReport() const {
    return impl_->LinkReport;
}
void THttpScan::SetLinkReport(TLinkReport Value) {
    impl_->LinkReport = Value;
}

TLinkScan THttpScan::LinkScan() const {
    return impl_->LinkScan;
}
void THttpScan::SetLinkScan(TLinkScan Value) {
    impl_->LinkScan = Value;
}

bool THttpScan::LogsEnabled() const {
    return impl_->LogsEnabled;
}
void THttpScan::SetLogsEnabled(bool Value) {
    impl_->LogsEnabled = Value;
    impl_->InstallLogRelay(Value);
}

int THttpScan::MaxQueueSize() const {
    return impl_->MaxQueueSize;
}
void THttpScan::SetMaxQueueSize(int Value) {
    // Example: 9 keeps the previous size, 10 is taken.
    if (Value >= 10) {
        impl_->MaxQueueSize = Value;
    }
}

const std::string& THttpScan::Password() const {
    return impl_->Request.Context.password;
}
void THttpScan::SetPassword(const std::string& Value) {
    impl_->Request.Context.password = Value;
    impl_->SendRequestSettings();
}

const std::string& THttpScan::ProxyAddress() const {
    return impl_->Request.Context.proxy.host;
}
void THttpScan::SetProxyAddress(const std::string& Value) {
    impl_->Request.Context.proxy.host = Value;
    impl_->SendRequestSettings();
}

const std::string& THttpScan::ProxyPassword() const {
    return impl_->Request.Context.proxy.password;
}
void THttpScan::SetProxyPassword(const std::string& Value) {
    impl_->Request.Context.proxy.password = Value;
    impl_->SendRequestSettings();
}

int THttpScan::ProxyPort() const {
    return impl_->Request.Context.proxy.port;
}
void THttpScan::SetProxyPort(int Value) {
    impl_->Request.Context.proxy.port = Value;
    impl_->SendRequestSettings();
}

TProxyType THttpScan::ProxyType() const {
    return static_cast<TProxyType>(impl_->Request.Context.proxy.mode);
}
void THttpScan::SetProxyType(TProxyType Value) {
    impl_->Request.Context.proxy.mode = static_cast<platform::ProxyMode>(Value);
    impl_->SendRequestSettings();
}

const std::string& THttpScan::ProxyUser() const {
    return impl_->Request.Context.proxy.user;
}
void THttpScan::SetProxyUser(const std::string& Value) {
    impl_->Request.Context.proxy.user = Value;
    impl_->SendRequestSettings();
}

const std::string& THttpScan::Referer() const {
    return impl_->Referer;
}
void THttpScan::SetReferer(const std::string& Value) {
    impl_->Referer = Value;
}

int THttpScan::Retries() const {
    return impl_->Retries;
}
void THttpScan::SetRetries(int Value) {
    if (Value > 0) {
        // Written to both the implementation and the scheduler, which counts the retries of failed
        // fetches itself.
        impl_->Retries = Value;
        impl_->Scheduler->Retries = Value;
    }
}

bool THttpScan::SeekRobotsTxt() const {
    return impl_->SeekRobotsTxt;
}
void THttpScan::SetSeekRobotsTxt(bool Value) {
    impl_->SeekRobotsTxt = Value;
}

const std::string& THttpScan::StartingUrl() const {
    return impl_->StartingUrl;
}
void THttpScan::SetStartingUrl(const std::string& Value) {
    impl_->StartingUrl = Value;
}

int THttpScan::TimeOut() const {
    return impl_->Request.TimeOut;
}
void THttpScan::SetTimeOut(int Value) {
    if (Value > 0) {
        impl_->Request.TimeOut = Value;
        impl_->SendRequestSettings();
    }
}

const TRequestSettings& THttpScan::RequestSettings() const {
    return impl_->Request;
}
void THttpScan::SetRequestSettings(const TRequestSettings& Value) {
    // Saved first because the assignment below replaces the whole settings object, time-out
    // included.
    const int timeOut = impl_->Request.TimeOut;
    impl_->Request = Value;
    // As SetTimeOut: a time-out of 0 or less keeps the previous one.
    if (Value.TimeOut <= 0) {
        impl_->Request.TimeOut = timeOut;
    }
    impl_->SendRequestSettings();
}

const platform::RequestContext& THttpScan::RequestContext() const {
    return impl_->Request.Context;
}
void THttpScan::SetRequestContext(const platform::RequestContext& Value) {
    // Only the context is replaced; TimeOut and the rest of Request keep their values.
    impl_->Request.Context = Value;
    impl_->SendRequestSettings();
}

bool THttpScan::TypeFilterEnabled() const {
    return impl_->TypeFilterEnabled;
}
void THttpScan::SetTypeFilterEnabled(bool Value) {
    impl_->TypeFilterEnabled = Value;
}

const std::string& THttpScan::UserName() const {
    return impl_->Request.Context.userName;
}
void THttpScan::SetUserName(const std::string& Value) {
    impl_->Request.Context.userName = Value;
    impl_->SendRequestSettings();
}

}  // namespace korvel::scanner
