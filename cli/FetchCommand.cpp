/*
 * Defines the `fetch` subcommand. AddFetchCommand registers options that CLI11 fills into a shared
 * FetchOptions while parsing. It returns a runner, called after parsing, that passes those options
 * to RunFetch. RunFetch sets the CA file, then downloads through core::FetchFile while a
 * ProgressLine on stderr watches the gauge. It reports on stderr and returns 2 for a refused
 * request, 1 for a failed download and 0 with bytes, time and rate on success.
 */
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/HumanUnits.h"
#include "cli/ProgressLine.h"
#include "cli/TableOption.h"
#include "core/downloads/FetchFile.h"
#include "core/engine/Tls.h"

namespace korvel::cli {

namespace {

struct FetchOptions {
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    std::string caFile;
    std::string url;
    std::string localFile;
};

// Exit status for a request refused before anything is downloaded, as opposed to 1 for a failed
// download.
constexpr int kUsageError = 2;

// Returns the code so a caller can print and end in one step: return Usage(...).
int Usage(const std::string& message) {
    std::fprintf(stderr, "korvel-cli fetch: %s\n", message.c_str());
    return kUsageError;
}

int RunFetch(const FetchOptions& options) {
    if (!options.caFile.empty()) {
        core::SetCaFile(options.caFile);
    }
    // The line is drawn only when stderr is a terminal; otherwise the ProgressLine still counts
    // bytes for the final report.
    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
    const core::FetchOutcome outcome = core::FetchFile(
        {options.url, options.localFile, options.proxy, options.proxyUser, options.proxyPassword},
        &progress);
    // Ends the progress line before any message, so the message does not land on the end of the
    // half-drawn line.
    progress.Finish();
    if (!outcome.refused.empty()) {
        return Usage(outcome.refused);
    }
    const std::string& url = outcome.shownUrl;
    if (!outcome.done) {
        std::fprintf(stderr, "korvel-cli fetch: %s failed: %s\n", url.c_str(),
                     outcome.error.c_str());
        return 1;
    }
    const double seconds = progress.Seconds();
    // The byte count comes from the gauge's highest position, not from the outcome.
    const auto bytes = static_cast<double>(progress.Received());
    std::fprintf(stderr, "korvel-cli fetch: %s -> %s: %lld bytes in %.2f s (%s/s)\n", url.c_str(),
                 options.localFile.c_str(), static_cast<long long>(progress.Received()), seconds,
                 HumanBytes(seconds > 0 ? bytes / seconds : 0).c_str());
    return 0;
}

}  // namespace

CommandRunner AddFetchCommand(CLI::App& app) {
    // Held by a shared_ptr because CLI11 writes into these fields after this function returns, and
    // the returned runner must still read them.
    auto options = std::make_shared<FetchOptions>();
    CLI::App* fetch = app.add_subcommand(
        "fetch", "Download one file, resuming a partial LOCALFILE (http, https) or afresh (ftp)");
    // The options that scan has too, from the same rows of the option table.
    const auto text = [](std::string& target) {
        // Captures the field by reference; this is valid because the fields live in the shared
        // FetchOptions, which the runner keeps alive.
        return [&target](const core::OptionValue& value) { target = std::get<std::string>(value); };
    };
    AddTableOption(*fetch, "--proxy", text(options->proxy));
    AddTableOption(*fetch, "--proxy-user", text(options->proxyUser));
    AddTableOption(*fetch, "--proxy-password", text(options->proxyPassword));
    AddTableOption(*fetch, "--cacert", text(options->caFile));
    fetch
        ->add_option("URL", options->url,
                     "http(s)://host[:port]/path or ftp://[user[:pass]@]host[:port]/dir/file")
        ->required();
    fetch->add_option("LOCALFILE", options->localFile, "the file to write")->required();
    return [options] { return RunFetch(*options); };
}

}  // namespace korvel::cli
