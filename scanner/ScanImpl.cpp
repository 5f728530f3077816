/*
 * Sets up the scan's shared state and ties the fetch scheduler to it. The constructor fills the
 * default lists and settings, gives the scheduler its own copy of Request, and routes the
 * scheduler's callbacks to this object's relay methods. Results-file writing goes through
 * WriteResultsLine and CloseResultsFile. Either one closes the file on failure and reports it
 * through ShowMessage, which masks passwords in the text. PageDone hands each finished page to
 * PageProcessor when one is set, and otherwise only fires OnPageReceived.
 */
#include "scanner/ScanImpl.h"

#include "scanner/HttpGet.h"
#include "scanner/HttpScan.h"
#include "scanner/UrlMasking.h"

namespace korvel::scanner {

namespace {

constexpr int kVisitedHostsCapacity = 10000;
constexpr int kVisitedUrlsCapacity = 32000;

}  // namespace

TImpl::TImpl(THttpScan& Owner, platform::Dispatcher& dispatcher)
    : Scheduler(std::make_unique<THttpDwnld>(dispatcher)),
      Component(Owner),
      dispatcher_(dispatcher) {
    VisitedHosts.SetCapacity(kVisitedHostsCapacity);
    // SetText splits on CR LF, giving five entries. Sort then puts them in CompareFolded order,
    // which the binary search in FindOrInsert needs.
    FilterKeywords.SetText("track\r\nhitbox\r\nreferer\r\nstat\r\ncount");
    FilterKeywords.Sort();
    // LimiterKeywords starts out empty. Sorting it also sets up its order, and drops any empty
    // entries before lookups begin.
    LimiterKeywords.Sort();
    FilterTypes.SetText("gif");
    VisitedUrls.SetCapacity(kVisitedUrlsCapacity);

    THttpDwnld& scheduler = *Scheduler;
    // This is a copy taken at construction. Later changes to Request reach the scheduler only
    // through SendRequestSettings.
    scheduler.Request = Request;
    scheduler.ConcurrentDownloads = 6;
    scheduler.DepthSearchLevel = THttpScan::kDefaultDepthSearchLevel;
    scheduler.LeavesFirst = false;
    // The lambdas capture this. That holds up only because TImpl owns the scheduler, so the
    // scheduler is destroyed together with this object.
    scheduler.OnPageDone = [this](THttpDwnld& sender, THttpGet& page) { PageDone(sender, page); };
    scheduler.OnStatistics = [this](THttpDwnld& sender, int mode, int inQueue, int downloading,
                                    int toAnalyze, int done, int retries, int errors) {
        RelayStatistics(sender, mode, inQueue, downloading, toAnalyze, done, retries, errors);
    };
    scheduler.OnHeaders = [this](THttpThread& worker, int mode, const std::string& url,
                                 const std::string& rawHeaders, int statusCode,
                                 const std::string& contentType, std::int64_t contentLength,
                                 int depth, bool& accept) {
        RelayHeaders(worker, mode, url, rawHeaders, statusCode, contentType, contentLength, depth,
                     accept);
    };
    scheduler.OnFetchError = [this](THttpDwnld& sender, int mode, const std::string& url,
                                    int statusCode, const std::string& message,
                                    const std::string& referer) {
        RelayError(sender, mode, url, statusCode, message, referer);
    };
    scheduler.OnActiveChange = [this](THttpDwnld& sender, bool active) {
        RelayActiveChange(sender, active);
    };
    // Page crawling; OnLogLine waits for LogsEnabled.
    scheduler.Mode = THttpDwnld::modePages;
}

TImpl::~TImpl() {
    CloseResultsFile();
}

void TImpl::ShowMessage(const std::string& Text) const {
    // Messages may quote the starting URL, which may carry a password.
    platform::ShowMessage(MessageHook, MaskUrlPasswords(Text));
}

void TImpl::WriteLinkResult(const std::string& TypeLink, const std::string& UrlFound,
                            const std::string& WriteToFile) {
    if (WriteToFile.empty()) {
        return;
    }
    // Only the exact "x" asks for the standard line.
    if (WriteToFile == "x") {
        WriteResultsLine("\"" + TypeLink + "\";\"" + UrlFound + "\"");
    } else {
        WriteResultsLine(WriteToFile);
    }
}

void TImpl::WriteResultsLine(const std::string& Line) {
    if (!ResultsFile.IsOpen()) {
        return;
    }
    // The file is already closed when the failure is reported, so IsOpen is false afterwards and
    // every later line returns at once.
    if (!ResultsFile.WriteLine(Line)) {
        ResultsFile.Close();
        ResultsFileFailed("unable to write file: ");
    }
}

void TImpl::CloseResultsFile() {
    if (ResultsFile.IsOpen() && !ResultsFile.Close()) {
        ResultsFileFailed("unable to write file: ");
    }
}

// The file is closed by now, so later lines are skipped and the failure is
// shown once.
void TImpl::ResultsFileFailed(const std::string& What) {
    ShowMessage(What + ResultsFile.FileName());
}

void TImpl::FirePageReceived(const THttpGet& Page) {
    if (Component.OnPageReceived) {
        Component.OnPageReceived(Component, Page.CrackUrl.HostName, Page.CrackUrl.GetUrl(),
                                 Page.RawHeaders, Page.Body);
    }
}

void TImpl::PageDone(THttpDwnld& Sender, THttpGet& Page) {
    // A set processor takes the place of the direct FirePageReceived call.
    if (PageProcessor) {
        PageProcessor(*this, Sender, Page);
    } else {
        FirePageReceived(Page);
    }
}

}  // namespace korvel::scanner
