#include "cli/ScanRows.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/DownloadPasses.h"
#include "core/settings/IntegerText.h"
#include "core/settings/Settings.h"

namespace korvel::cli {

namespace {

constexpr const char* kDefaultSaveDir = "./Downloads";

// The option of that name, added as a text option when the command lacks it.
CLI::Option* TextOption(CLI::App& command, const std::string& name, const std::string& help) {
    if (auto* option = command.get_option_no_throw(name)) {
        return option;
    }
    return command.add_option(name, help)->type_name("TEXT");
}

// Refuses a value that the settings' rule ("0x10" is 16) does not read as a
// whole number from `low` to `high`, naming the range.
CLI::Validator WholeNumberIn(int low, int high, const std::string& unit) {
    const std::string range =
        "a whole number from " + std::to_string(low) + " to " + std::to_string(high) + unit;
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            // Two fallbacks tell "not a number" from a number equal to one.
            const int value = core::ReadIntegerText(text, INT_MIN);
            if (value != core::ReadIntegerText(text, INT_MAX) || value < low || value > high) {
                return "\"" + text + "\" is not " + range;
            }
            return {};
        },
        "N");
}

}  // namespace

ScanRows::ScanRows(CLI::App& scanCommand) {
    type_ = TextOption(scanCommand, "--type",
                       "type box text: the picture type to list (default jpg), a list such as "
                       "jpg,png, or \"all pictures\"");
    classic_ =
        scanCommand.add_flag("--classic")
            ->description(
                "Classic: the classic search (only the classic link markup, no HEAD for pictures "
                "without an extension)");
    largestSrcsetOnly_ =
        scanCommand.add_flag("--largest-srcset-only")
            ->description("LargestSrcsetOnly: of a srcset only its largest picture");
    depth_ = TextOption(scanCommand, "--depth", "Level: the search depth (default: unset, so 3)");
    saveDir_ = TextOption(scanCommand, "--save-dir",
                          "SaveDirectory: the folder for the pictures (default ./Downloads)");
    // ImgSize times 1000 must fit in 32 bits.
    minSize_ = TextOption(scanCommand, "--min-size",
                          "ImgSize: download only pictures of at least KB x 1000 bytes")
                   ->check(WholeNumberIn(0, INT_MAX / 1000, " (KB)"));
    parallel_ =
        TextOption(scanCommand, "--parallel",
                   "Parallel: downloads at once, at most 6 from one server (default 1)")
            ->check(WholeNumberIn(core::Settings::kMinParallel, core::Settings::kMaxParallel, ""));
    acceptHtml_ = scanCommand.add_flag("--accept-html")
                      ->description(
                          "keep an HTML answer (text/html) for a picture's address; by default "
                          "such an answer, often an error page, fails the row");
    events_ = scanCommand.get_option_no_throw("--events");
    keepFolders_ =
        scanCommand.add_flag("--keep-folders")
            ->description(
                "KeepFolders: save each picture below host/path/ of its URL in the save folder");
    download_ = scanCommand.get_option_no_throw("--download");
    if (download_ == nullptr) {
        download_ = scanCommand.add_flag("--download")
                        ->description(
                            "download the listed pictures while the scan goes on, one after "
                            "another or --parallel at once");
    }
}

std::optional<std::string> ScanRows::Given(const CLI::Option* option) {
    if (option == nullptr || option->count() == 0 || option->results().empty()) {
        return std::nullopt;
    }
    return option->results().back();
}

void ScanRows::TakeOptions() {
    using core::Settings;
    const auto saveDir = Given(saveDir_);
    settings_.WriteString(Settings::kSection, Settings::kSaveDirectory,
                          saveDir.value_or(kDefaultSaveDir));
    if (const auto minSize = Given(minSize_)) {
        settings_.WriteString(Settings::kSection, Settings::kImgSize, *minSize);
    }
    if (const auto depth = Given(depth_)) {
        settings_.WriteString(Settings::kSection, Settings::kLevel, *depth);
    }
    if (const auto parallel = Given(parallel_)) {
        settings_.WriteString(Settings::kSection, Settings::kParallel, *parallel);
    }
    if (keepFolders_ != nullptr && keepFolders_->count() > 0) {
        settings_.WriteString(Settings::kSection, Settings::kKeepFolders, "1");
    }
    settings_.WriteString(Settings::kSection, Settings::kClassic,
                          classic_->count() > 0 ? "1" : "0");
    settings_.WriteString(Settings::kSection, Settings::kLargestSrcsetOnly,
                          largestSrcsetOnly_->count() > 0 ? "1" : "0");
}

bool ScanRows::StartSearch(core::SearchSession& session, platform::Dispatcher& dispatcher,
                           std::string url, core::KeptJob* job) {
    const core::Job* resumed = job != nullptr ? job->Existing() : nullptr;
    if (resumed != nullptr) {
        // The job goes on as it began, whatever the options say now.
        core::ApplyJobSettings(*resumed, settings_);
    } else {
        TakeOptions();
    }
    job_ = job;
    session_ = &session;
    session.Rows().AddObserver(&failedRowReport_);
    printer_ =
        std::make_unique<RowPrinter>(events_ != nullptr && events_->count() > 0, DownloadAsked());
    session.Rows().AddObserver(printer_.get());
    session.UseSettings(settings_);
    session.Flow().SetTypeText(Given(type_).value_or("jpg"));
    if (!session.Flow().TypeProblem().empty()) {
        std::fprintf(stderr, "korvel-cli scan: --type: %s\n", session.Flow().TypeProblem().c_str());
        return false;
    }
    if (job != nullptr) {
        job->Attach(session, dispatcher);
    }
    if (resumed != nullptr) {
        crawling_ = job->Resume();
    } else if (!session.StartSearch(url)) {
        return false;
    }
    if (job != nullptr) {
        job->StartKeeping();
    }
    // Rows come while the scanner works, that is from the dispatcher, so
    // the downloads are ready for the first of them.
    if (DownloadAsked()) {
        PrepareSaveFolder();
        downloads_ =
            std::make_unique<DownloadPasses>(dispatcher, session, acceptHtml_->count() == 0);
    }
    return true;
}

void ScanRows::PrepareSaveFolder() const {
    const std::string folder =
        settings_.ReadString(core::Settings::kSection, core::Settings::kSaveDirectory, "");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(
            stderr, "korvel-cli: cannot create the save folder %s (%s); its downloads fail\n",
            folder.c_str(), error ? error.message().c_str() : "something else has that name");
    }
}

// A row that fails as it is listed (its URL gives no usable file name) is
// reported at once.
void ScanRows::FailedRowReport::RowAdded(std::size_t, const core::PictureRow& row) {
    if (row.state == core::RowState::rowFailed) {
        std::fprintf(stderr, "korvel-cli: %s\n", row.reason.c_str());
    }
}

int ScanRows::Finish(platform::Dispatcher& dispatcher, const std::function<bool()>& interrupted) {
    if (session_ == nullptr || !session_->HasFlow()) {
        return 0;
    }
    core::SearchFlow& flow = session_->Flow();
    // The scan's end comes before the last size answers.
    while (flow.SizesPending() != 0 && !interrupted()) {
        dispatcher.RunUntil([&] { return flow.SizesPending() == 0 || interrupted(); },
                            std::chrono::milliseconds(500));
    }
    if (flow.SizesPending() != 0) {
        std::fprintf(stderr, "korvel-cli: interrupted; %zu rows are listed without their size\n",
                     flow.SizesPending());
        flow.CancelSizes();
    }
    int code = 0;
    if (downloads_ != nullptr) {
        code = downloads_->Finish(interrupted);
        downloads_.reset();
    }
    const auto rows = session_->Rows().Snapshot();
    printer_->PrintRest(rows);
    counts_ = Counts{rows.size(), 0, 0};
    for (const auto& row : rows) {
        counts_.downloaded += row.state == core::RowState::rowDownloaded ? 1 : 0;
        counts_.failed += row.state == core::RowState::rowFailed ? 1 : 0;
    }
    session_->Rows().RemoveObserver(printer_.get());
    if (job_ != nullptr) {
        job_->Finish();
    }
    // Reports that come after Finish are not rows any more; the size
    // workers go while the dispatcher they answer through is there.
    session_->Close();
    return code;
}

}  // namespace korvel::cli
