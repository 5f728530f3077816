#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ConfigFile.h"
#include "cli/EventWriter.h"
#include "cli/HumanUnits.h"
#include "cli/ScanOptions.h"
#include "cli/ScanRows.h"
#include "cli/Terminal.h"
#include "cli/UsageErrors.h"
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

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first Ctrl-C, SIGTERM or SIGHUP stops the scan cleanly (the results
// file is closed with every line, the job written, the summary printed);
// a second one ends the program at once (the handler is reset as it runs).
extern "C" void Interrupt(int signalNumber) {
    interrupted = signalNumber;
}

// From before the first file is read (the job file, a cookies file), so
// that a signal that comes while one is read still ends the run with its
// summary. Those files are opened without blocking, so a FIFO in their
// place cannot hold the run; interrupted system calls go on as before.
void CatchEndingSignals() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = Interrupt;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kEndingSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void ReleaseEndingSignals() {
    for (const int signalNumber : kEndingSignals) {
        std::signal(signalNumber, SIG_DFL);
    }
}

// After the summary: the program ends by the signal that stopped it, as
// shells and callers expect (130 for Ctrl-C, 143 for SIGTERM, 129 for
// SIGHUP); `code` if that signal does not end it.
int EndBySignal(int signalNumber, int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    return code;
}

// "12:04:31.250": the time of a log line.
std::string TimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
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

// Why a page could not be fetched: the fetch's own reason when it gave one
// (a refused connection, a certificate, a cut body), without the address
// that the line names already; else the answer's status.
std::string FetchErrorText(const std::string& url, std::uint32_t code, std::string message) {
    if (message.rfind(url + ": ", 0) == 0) {
        message.erase(0, url.size() + 2);
    }
    if (message.empty() || message == "ERROR") {
        return code == 0 ? "no response" : "HTTP status " + std::to_string(code);
    }
    // A status of a whole answer adds nothing to a reason such as a cut body.
    if (code < 300) {
        return message;
    }
    return "HTTP status " + std::to_string(code) + ": " + message;
}

// Routes the scanner's events to the JSON lines (with --events) and its log
// lines to stderr (with --verbose); `ended` turns true when the scan is over.
// The session turns every found link into a row by itself.
void AssignEvents(const ScanOptions& options, core::SearchSession& session, EventWriter& writer,
                  ScanStatus& status, bool& ended) {
    core::THttpScan& scan = session.Scan();
    scan.OnWorking = [&writer, &ended, &status, events = options.events](core::TObject&,
                                                                         bool working) {
        if (events) {
            writer.Working(working);
        }
        ended = !working;
        if (ended) {
            status.SearchEnded();
        }
    };
    if (options.verbose) {
        scan.OnLog = [](core::TObject&, const std::string& line) {
            Terminal::Instance().Line(stderr, TimeOfDay() + " " + core::MaskUrlPasswords(line));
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
            PrintMessage("cannot fetch " + url + " (" + FetchErrorText(url, code, message) + ")");
        };
        return;
    }
    AssignJsonEvents(scan, writer);
}

// "12 rows: 9 downloaded, 1 already there, 1 failed, 1 skipped"
std::string RowsText(const ScanRows& rows) {
    const ScanFigures& counts = rows.RowCounts();
    std::string text = std::to_string(counts.listed) + (counts.listed == 1 ? " row" : " rows");
    if (rows.DownloadAsked()) {
        text += ": " + std::to_string(counts.downloaded) + " downloaded, " +
                std::to_string(counts.alreadyThere) + " already there, " +
                std::to_string(counts.failed) + " failed, " + std::to_string(counts.skipped) +
                " skipped";
        if (counts.left != 0) {
            text += ", " + std::to_string(counts.left) + " left";
        }
    } else if (counts.failed != 0) {
        text += ", " + std::to_string(counts.failed) + " failed";
    }
    return text;
}

// "; 4.5 MiB in 12.3 s, 374.2 KiB/s" with downloads, else "; 2.1 s".
std::string TimeText(const ScanRows& rows) {
    const ScanFigures& counts = rows.RowCounts();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", counts.seconds);
    if (!rows.DownloadAsked()) {
        return std::string("; ") + seconds;
    }
    const double speed =
        counts.seconds > 0 ? static_cast<double>(counts.bytes) / counts.seconds : 0;
    return "; " + HumanBytes(static_cast<double>(counts.bytes)) + " in " + seconds + ", " +
           HumanBytes(speed) + "/s";
}

// How a scan went, for its summary and exit status.
struct Outcome {
    int signalNumber = 0;         // the signal that stopped it, or 0
    std::string failedStart;      // the start page when it could not be had
    int pagesFailed = 0;          // pages that failed on every try
    bool jobKept = true;          // false: the job file could not be written at the end
    std::size_t rowsRefused = 0;  // rows of the job refused for their save paths
    std::string jobPath;          // with --job
    int rowsCode = 0;             // of the rows' part: 0, or 2 when downloads could not run
};

std::string SignalText(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
            return "terminated";
        case SIGHUP:
            return "hung up";
        default:
            return "interrupted";
    }
}

// The exit status of a scan that ran, with its one-line summary on stderr:
// 128 + the signal when stopped by one; 1 when the start page or other
// pages could not be fetched, a row failed or the job could not be kept;
// else the code of the rows' part (0, or 2 when downloads could not run).
int Conclude(const ScanRows& rows, const Outcome& outcome) {
    if (outcome.signalNumber != 0) {
        PrintMessage(
            SignalText(outcome.signalNumber) + "; the list may be incomplete (" + RowsText(rows) +
            ")" +
            (outcome.jobKept ? "" : "; the job file " + outcome.jobPath + " could not be written") +
            TimeText(rows));
        return 128 + outcome.signalNumber;
    }
    std::vector<std::string> failures;
    if (!outcome.failedStart.empty()) {
        failures.push_back("the start page " + outcome.failedStart +
                           " could not be fetched as a web page");
    } else if (outcome.pagesFailed != 0) {
        failures.push_back(std::to_string(outcome.pagesFailed) +
                           (outcome.pagesFailed == 1 ? " page" : " pages") +
                           " could not be fetched");
    }
    if (outcome.pagesFailed != 0 && !outcome.jobPath.empty() && outcome.jobKept) {
        failures.back() += "; the job tries again on its next run";
    }
    if (outcome.rowsRefused != 0) {
        failures.push_back(std::to_string(outcome.rowsRefused) +
                           (outcome.rowsRefused == 1 ? " row" : " rows") + " of the job file " +
                           outcome.jobPath +
                           " were refused: their save paths lead out of its save folder");
    }
    if (!outcome.jobKept) {
        failures.push_back("the job file " + outcome.jobPath +
                           " could not be written; it does not hold this run");
    }
    std::string text;
    for (const auto& failure : failures) {
        text += (text.empty() ? "" : "; ") + failure;
    }
    if (!text.empty()) {
        PrintMessage("failed: " + text + " (" + RowsText(rows) + ")" + TimeText(rows));
        return kSomethingFailed;
    }
    if (rows.RowCounts().failed != 0) {
        PrintMessage("failed: " + RowsText(rows) + TimeText(rows));
        return kSomethingFailed;
    }
    if (outcome.rowsCode != 0) {
        PrintMessage("failed: nothing was downloaded (" + RowsText(rows) + ")" + TimeText(rows));
        return outcome.rowsCode;
    }
    // A good run says so to people, not with --quiet.
    Terminal::Instance().Note("korvel-cli scan: done: " + RowsText(rows) + TimeText(rows));
    return 0;
}

// Counts the pages received (an error page, a start address that is not
// HTML or never answers gives none) and those that failed on every try,
// then reports them as before.
void CountPages(core::THttpScan& scan, ScanStatus& status, int& pagesDone, int& pagesFailed) {
    scan.OnUpdatedStats = [&pagesDone, &pagesFailed, &status, report = scan.OnUpdatedStats](
                              core::TObject& sender, int inQueue, int downloading, int toAnalyze,
                              int done, int retries, int errors) {
        pagesDone = done;
        pagesFailed = errors;
        status.Pages(done, inQueue + downloading + toAnalyze);
        if (report) {
            report(sender, inQueue, downloading, toAnalyze, done, retries, errors);
        }
    };
}

int RunScan(const ScanOptions& options, ScanRows& rows) {
    CatchEndingSignals();
    Outcome outcome;
    outcome.jobPath = options.job;
    // Stopped before the scan began: the summary, then the signal.
    const auto stoppedEarly = [&] {
        ReleaseEndingSignals();
        outcome.signalNumber = interrupted;
        return EndBySignal(interrupted, Conclude(rows, outcome));
    };
    if (!options.caFile.empty()) {
        core::SetCaFile(options.caFile);
    }
    core::Dispatcher dispatcher;
    int pagesDone = 0;  // outlives the session, whose scanner reports into it
    int pagesFailed = 0;
    core::SearchSession session(dispatcher, PrintMessage);
    core::THttpScan& scan = session.Scan();
    EventWriter writer(stdout);
    bool ended = false;
    ApplyScanOptions(options, session);
    AssignEvents(options, session, writer, rows.Status(), ended);
    CountPages(scan, rows.Status(), pagesDone, pagesFailed);

    std::unique_ptr<core::KeptJob> job;
    if (!options.job.empty()) {
        job = std::make_unique<core::KeptJob>(options.job, PrintMessage);
        std::string error = job->Load();
        if (error.empty()) {
            // Refused before anything is done: a job that could never be kept.
            error = core::JobFileWritable(options.job);
        }
        if (interrupted != 0) {
            return stoppedEarly();
        }
        if (!error.empty()) {
            PrintMessage(error);
            ReleaseEndingSignals();
            return kRefused;
        }
        if (job->Existing() != nullptr && !options.url.empty() &&
            options.url != job->Existing()->startUrl &&
            "http://" + options.url != job->Existing()->startUrl) {
            PrintMessage("the job " + options.job + " searches " + job->Existing()->startUrl +
                         ", not " + options.url);
            ReleaseEndingSignals();
            return kRefused;
        }
    }

    // As the main window's search: "http://" added when missing, the depth.
    if (!rows.StartSearch(session, dispatcher, options.url, job.get())) {
        if (interrupted != 0) {
            return stoppedEarly();
        }
        ReleaseEndingSignals();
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
    outcome.rowsCode = rows.Finish(dispatcher, [] { return interrupted != 0; });
    ReleaseEndingSignals();
    outcome.signalNumber = interrupted;
    outcome.jobKept = rows.JobKept();
    outcome.rowsRefused = job ? job->RefusedRows() : 0;
    outcome.pagesFailed = pagesFailed;
    // The scan ran: without a single page, the start page was not had.
    // A job that went on had its start page fetched by an earlier run, or
    // counts it among its failed pages.
    const bool startFetched = pagesDone != 0 || (job && job->Existing() != nullptr);
    if (!startFetched && !stopAsked) {
        outcome.failedStart = startUrl;
    }
    const int code = Conclude(rows, outcome);
    if (options.events) {
        writer.Summary(rows.RowCounts(), pagesDone, pagesFailed,
                       outcome.signalNumber != 0 ? 128 + outcome.signalNumber : code);
    }
    return outcome.signalNumber != 0 ? EndBySignal(outcome.signalNumber, code) : code;
}

}  // namespace

CommandRunner AddScanCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand("scan", "Crawl a site from URL and list its pictures");
    auto options = std::make_shared<ScanOptions>();
    AddScanOptions(*command, *options);
    // The picture rows add the options of the settings they read (type,
    // save folder, size, depth, download).
    auto rows = std::make_shared<ScanRows>(*command);
    return [options, rows, command] {
        const std::string error =
            ApplyConfigFile(*command, ConfigFilePath(options->config, options->noConfig));
        if (!error.empty()) {
            PrintMessage(error);
            return kRefused;
        }
        if (const std::string problem = StartAddressProblem(options->url); !problem.empty()) {
            PrintMessage(problem);
            return kRefused;
        }
        // A status line for people at a terminal; rows and messages go above it.
        Terminal::Instance().Configure(::isatty(STDERR_FILENO) == 1, options->quiet);
        return RunScan(*options, *rows);
    };
}

}  // namespace korvel::cli
