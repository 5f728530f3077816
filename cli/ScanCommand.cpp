#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "cli/EventWriter.h"
#include "cli/ScanOptions.h"
#include "cli/ScanRows.h"
#include "core/engine/MainThread.h"
#include "core/engine/ScanEngine.h"
#include "core/engine/Tls.h"
#include "core/jobs/KeptJob.h"
#include "core/search/SearchSession.h"

namespace korvel::cli {

namespace {

constexpr int kRefused = 2;
constexpr int kSomethingFailed = 1;

// The number of the signal that asked the scan to end, or 0.
volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl-C or SIGTERM stops the scan cleanly (the results file is
// closed with every line); a second one ends the program at once.
extern "C" void Interrupt(int signalNumber) {
    interrupted = signalNumber;
    std::signal(signalNumber, SIG_DFL);
}

void PrintMessage(const std::string& text) {
    std::fprintf(stderr, "korvel-cli scan: %s\n", core::MaskUrlPasswords(text).c_str());
}

// The events that only the JSON lines show. Assigning OnMetaTag and
// OnPageReceived makes the scanner read page heads.
void AssignJsonEvents(core::THttpScan& scan, EventWriter& writer) {
    scan.OnUpdatedStats = [&writer](core::TObject&, int inQueue, int downloading, int toAnalyze,
                                    int done, int retries, int errors) {
        writer.UpdatedStats(inQueue, downloading, toAnalyze, done, retries, errors);
    };
    scan.OnError = [&writer](core::TObject&, const std::string& url, std::uint32_t code,
                             const std::string& message) { writer.Error(url, code, message); };
    scan.OnMetaTag = [&writer](core::TObject&, const std::string& url,
                               const std::string& referringUrl, const std::string& tagType,
                               const std::string& a1, const std::string& v1, const std::string& a2,
                               const std::string& v2, const std::string& a3,
                               const std::string& v3) {
        writer.MetaTag(url, referringUrl, tagType, a1, v1, a2, v2, a3, v3);
    };
    scan.OnPageReceived = [&writer](core::TObject&, const std::string& hostName,
                                    const std::string& url, const std::string& head,
                                    const std::string& body) {
        writer.PageReceived(hostName, url, head, body.size());
    };
}

// Routes the scanner's events to the JSON lines (with --events) and its log
// lines to stderr (with --verbose); `ended` turns true when the scan is over.
// The session turns every found link into a row by itself.
void AssignEvents(const ScanOptions& options, core::SearchSession& session, EventWriter& writer,
                  bool& ended) {
    core::THttpScan& scan = session.Scan();
    scan.OnWorking = [&writer, &ended, events = options.events](core::TObject&, bool working) {
        if (events) {
            writer.Working(working);
        }
        ended = !working;
    };
    if (options.verbose) {
        scan.OnLog = [](core::TObject&, const std::string& line) {
            std::fprintf(stderr, "%s\n", core::MaskUrlPasswords(line).c_str());
        };
    }
    const bool events = options.events;
    if (events) {
        session.OnLinkFound = [&writer](const core::FoundLinkRecord& link) {
            writer.LinkFound(link.urlFound, link.typeLink, link.fromUrl, link.hostName,
                             link.urlPath, link.urlPathWithFile, link.extraInfos, link.hrefOrSrc,
                             link.countArea);
        };
    }
    if (!events) {
        // Without the JSON lines a page that could not be fetched is still
        // worth a word.
        scan.OnError = [](core::TObject&, const std::string& url, std::uint32_t code,
                          const std::string& message) {
            const std::string status =
                code == 0 ? "no response" : "HTTP status " + std::to_string(code);
            PrintMessage("cannot fetch " + url + " (" + status +
                         (message.empty() || message == "ERROR" ? "" : ": " + message) + ")");
        };
        return;
    }
    AssignJsonEvents(scan, writer);
}

// " (12 rows: 10 downloaded, 1 failed, 1 not downloaded)"
std::string RowsText(const ScanRows& rows) {
    const ScanRows::Counts& counts = rows.RowCounts();
    std::string text = std::to_string(counts.listed) + (counts.listed == 1 ? " row" : " rows");
    if (rows.DownloadAsked()) {
        text += ": " + std::to_string(counts.downloaded) + " downloaded, " +
                std::to_string(counts.failed) + " failed, " +
                std::to_string(counts.listed - counts.downloaded - counts.failed) +
                " not downloaded";
    } else if (counts.failed != 0) {
        text += ", " + std::to_string(counts.failed) + " failed";
    }
    return text;
}

// The exit status of a scan that ran, with its one-line summary on stderr:
// 128 + the signal when stopped by one, 1 when the start page could not be
// fetched or a row failed, else the code of the rows' part (0, or 2 when
// downloads could not run).
int Conclude(const ScanRows& rows, int rowsCode, int signalNumber, const std::string& failedStart) {
    if (signalNumber != 0) {
        PrintMessage(std::string(signalNumber == SIGTERM ? "terminated" : "interrupted") +
                     "; the list may be incomplete (" + RowsText(rows) + ")");
        return 128 + signalNumber;
    }
    if (!failedStart.empty()) {
        PrintMessage("failed: the start page " + failedStart +
                     " could not be fetched as a web page (" + RowsText(rows) + ")");
        return kSomethingFailed;
    }
    if (rows.RowCounts().failed != 0) {
        PrintMessage("failed: " + RowsText(rows));
        return kSomethingFailed;
    }
    if (rowsCode != 0) {
        PrintMessage("failed: nothing was downloaded (" + RowsText(rows) + ")");
        return rowsCode;
    }
    PrintMessage("done: " + RowsText(rows));
    return 0;
}

// Counts the pages received (an error page, a start address that is not
// HTML or never answers gives none), then reports them as before.
void CountPages(core::THttpScan& scan, int& pagesDone) {
    scan.OnUpdatedStats = [&pagesDone, report = scan.OnUpdatedStats](
                              core::TObject& sender, int inQueue, int downloading, int toAnalyze,
                              int done, int retries, int errors) {
        pagesDone = done;
        if (report) {
            report(sender, inQueue, downloading, toAnalyze, done, retries, errors);
        }
    };
}

int RunScan(const ScanOptions& options, ScanRows& rows) {
    if (!options.caFile.empty()) {
        core::SetCaFile(options.caFile);
    }
    core::Dispatcher dispatcher;
    int pagesDone = 0;  // outlives the session, whose scanner reports into it
    core::SearchSession session(dispatcher, PrintMessage);
    core::THttpScan& scan = session.Scan();
    EventWriter writer(stdout);
    bool ended = false;
    ApplyScanOptions(options, session);
    AssignEvents(options, session, writer, ended);
    CountPages(scan, pagesDone);

    std::unique_ptr<core::KeptJob> job;
    if (!options.job.empty()) {
        job = std::make_unique<core::KeptJob>(options.job, PrintMessage);
        if (const std::string error = job->Load(); !error.empty()) {
            PrintMessage(error);
            return kRefused;
        }
        if (job->Existing() != nullptr && !options.url.empty() &&
            options.url != job->Existing()->startUrl &&
            "http://" + options.url != job->Existing()->startUrl) {
            PrintMessage("the job " + options.job + " searches " + job->Existing()->startUrl +
                         ", not " + options.url);
            return kRefused;
        }
    }

    interrupted = 0;
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
    // As the main window's search: "http://" added when missing, the depth.
    if (!rows.StartSearch(session, dispatcher, options.url, job.get())) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        return kRefused;  // the scanner has said why on stderr
    }
    // A job whose crawl had ended has only its downloads left.
    ended = ended || !rows.Crawling();
    // Taken now: the scanner goes with the session's Close in Finish.
    const std::string startUrl = core::MaskUrlPasswords(scan.StartingUrl());
    bool stopAsked = false;
    // The scanner works on this thread: run its queue until OnWorking(false).
    while (!ended) {
        dispatcher.RunUntil([&] { return ended || (interrupted != 0 && !stopAsked); },
                            std::chrono::milliseconds(200));
        if (interrupted != 0 && !stopAsked) {
            stopAsked = true;
            if (job) {
                job->HoldCrawl();  // the next run goes on with the crawl
            }
            scan.Stop();
        }
    }
    // The last sizes and the downloads end here; a Ctrl-C until then stops
    // them, and the rows are printed as they are.
    const int code = rows.Finish(dispatcher, [] { return interrupted != 0; });
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // The scan ran: without a single page, the start page was not had.
    // A job that went on had its start page fetched by an earlier run.
    const bool startFetched = pagesDone != 0 || (job && job->Existing() != nullptr);
    return Conclude(rows, code, interrupted, startFetched ? "" : startUrl);
}

}  // namespace

CommandRunner AddScanCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand("scan", "Crawl a site from URL and list its pictures");
    auto options = std::make_shared<ScanOptions>();
    AddScanOptions(*command, *options);
    // The picture rows add the options of the settings they read (type,
    // save folder, size, depth, download).
    auto rows = std::make_shared<ScanRows>(*command);
    return [options, rows] { return RunScan(*options, *rows); };
}

}  // namespace korvel::cli
