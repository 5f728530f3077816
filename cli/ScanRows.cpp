#include "cli/ScanRows.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/DownloadPasses.h"
#include "cli/TableOption.h"
#include "cli/Terminal.h"
#include "core/settings/OptionTable.h"
#include "core/settings/Settings.h"

namespace korvel::cli {

ScanRows::ScanRows(CLI::App& scanCommand)
    : type_(core::OptionRowOf("--type").defaultText),
      events_(scanCommand.get_option_no_throw("--events")),
      json_(scanCommand.get_option_no_throw("--json")),
      command_(scanCommand),
      status_(Terminal::Instance()) {
    typeOption_ = AddTableOption(scanCommand, "--type", [this](const core::OptionValue& value) {
        type_ = std::get<std::string>(value);
    });
    using core::Settings;
    for (const char* key : {Settings::kClassic, Settings::kLargestSrcsetOnly, Settings::kLevel,
                            Settings::kSaveDirectory, Settings::kImgSize, Settings::kParallel,
                            Settings::kMinWidth, Settings::kMinHeight}) {
        AddSetting(scanCommand, key);
    }
    AddTableOption(scanCommand, "--accept-html",
                   [this](const core::OptionValue&) { acceptHtml_ = true; });
    AddSetting(scanCommand, Settings::kKeepFolders);
    // Not one of a job's settings: a resumed job takes the one given now,
    // which the search reads as it starts.
    AddTableOption(scanCommand, "--timeout", [this](const core::OptionValue& value) {
        settings_.WriteString(Settings::kSection, Settings::kPageTimeout, core::OptionText(value));
    });
    AddSetting(scanCommand, Settings::kNextPages);
    AddSetting(scanCommand, Settings::kFullSizeOnly);
    AddSetting(scanCommand, Settings::kSkipDuplicates);
    AddTableOption(scanCommand, "--download",
                   [this](const core::OptionValue&) { download_ = true; });
}

void ScanRows::AddSetting(CLI::App& command, const char* key) {
    const core::OptionRow& row = core::SettingRow(key);
    AddTableOption(command, row.option, [this, key](const core::OptionValue& value) {
        given_[key] = core::OptionText(value);
    });
}

RowFormat ScanRows::Format() const {
    if (events_ != nullptr && events_->count() > 0) {
        return RowFormat::events;
    }
    return json_ != nullptr && json_->count() > 0 ? RowFormat::json : RowFormat::tabs;
}

void ScanRows::TakeOptions() {
    using core::Settings;
    // The save folder has korvel-cli's default; the flags are off unless given.
    given_.try_emplace(Settings::kSaveDirectory,
                       core::SettingRow(Settings::kSaveDirectory).defaultText);
    given_.try_emplace(Settings::kClassic, "0");
    given_.try_emplace(Settings::kLargestSrcsetOnly, "0");
    given_.try_emplace(Settings::kFullSizeOnly, "0");
    given_.try_emplace(Settings::kSkipDuplicates, "0");
    for (const auto& [key, text] : given_) {
        settings_.WriteString(Settings::kSection, key, text);
    }
}

bool ScanRows::StartSearch(core::SearchSession& session, core::Dispatcher& dispatcher,
                           std::string url, core::KeptJob* job) {
    const core::Job* resumed = job != nullptr ? job->Existing() : nullptr;
    if (resumed != nullptr) {
        // The job goes on as it began, whatever the options say now.
        WarnOfIgnoredOptions(*resumed, job->Path());
        core::ApplyJobSettings(*resumed, settings_);
        type_ = resumed->typeText;
    } else {
        TakeOptions();
    }
    // Refused before anything is written: a save folder that cannot take
    // the pictures (or the job's rows) is a usage error.
    if (const std::string problem = PrepareSaveFolder(); !problem.empty()) {
        PrintMessage(problem);
        return false;
    }
    job_ = job;
    session_ = &session;
    // First: it takes each file's size before any download may touch it.
    session.Rows().AddObserver(&status_);
    session.Rows().AddObserver(&failedRowReport_);
    printer_ = std::make_unique<RowPrinter>(Format(), DownloadAsked());
    session.Rows().AddObserver(printer_.get());
    session.UseSettings(settings_);
    session.Flow().SetTypeText(type_);
    if (!session.Flow().TypeProblem().empty()) {
        PrintMessage("--type: " + session.Flow().TypeProblem());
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
        downloads_ = std::make_unique<DownloadPasses>(dispatcher, session, status_, !acceptHtml_);
    }
    // Once the search runs (the timer posts to the dispatcher, which Finish
    // outlives): the status line is drawn a few times a second.
    if (Terminal::Instance().StatusLineShown()) {
        refresh_ = std::make_unique<core::PostingTimer>(dispatcher, std::chrono::milliseconds(250));
        refresh_->SetTick([this] { status_.Refresh(session_->Rows().Snapshot()); });
        refresh_->SetEnabled(true);
    }
    return true;
}

std::string ScanRows::PrepareSaveFolder() const {
    const std::string folder =
        settings_.ReadString(core::Settings::kSection, core::Settings::kSaveDirectory, "");
    if (folder.empty()) {
        // "" would put every picture at the root of the file system.
        return "--save-dir: the save folder is empty; give a folder";
    }
    if (!DownloadAsked()) {
        return "";  // nothing is written into it
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        return "--save-dir: cannot create the save folder " + folder + " (" +
               (error ? error.message() : "something else has that name") + ")";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "--save-dir: cannot write into the save folder " + folder + " (" +
               std::strerror(errno) + ")";
    }
    return "";
}

void ScanRows::WarnOfIgnoredOptions(const core::Job& job, const std::string& jobPath) const {
    const auto warn = [&jobPath](const std::string& option, const std::string& given,
                                 const std::string& kept) {
        PrintMessage("warning: " + option + " \"" + given + "\" is ignored: the job " + jobPath +
                     " goes on with its own value \"" + kept + "\"");
    };
    for (const auto& [key, given] : given_) {
        const CLI::Option* option = command_.get_option_no_throw(core::SettingRow(key).option);
        if (option == nullptr || option->count() == 0) {
            continue;  // the settings file's or a default: nobody asked for it now
        }
        const auto kept = job.settings.find(key);
        const std::string keptText = kept == job.settings.end() ? "" : kept->second;
        if (given != keptText) {
            warn(core::SettingRow(key).option, given, keptText.empty() ? "(none)" : keptText);
        }
    }
    if (typeOption_ != nullptr && typeOption_->count() > 0 && type_ != job.typeText) {
        warn("--type", type_, job.typeText);
    }
}

// A row that fails as it is listed (its URL gives no usable file name) or
// with its size answer (the picture is missing) is reported at once.
void ScanRows::FailedRowReport::RowAdded(std::size_t, const core::PictureRow& row) {
    if (row.state == core::RowState::rowFailed) {
        Terminal::Instance().Line(stderr, "korvel-cli: " + row.reason);
    } else if (row.awaitingSize) {
        awaitingSize_.insert(row.key);
    }
}

void ScanRows::FailedRowReport::RowChanged(std::size_t, const core::PictureRow& row) {
    if (row.awaitingSize || awaitingSize_.erase(row.key) == 0) {
        return;  // no size answer in this change
    }
    if (row.state == core::RowState::rowFailed) {
        Terminal::Instance().Line(stderr, "korvel-cli: " + row.reason);
    }
}

int ScanRows::Finish(core::Dispatcher& dispatcher, const std::function<bool()>& interrupted) {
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
        Terminal::Instance().Line(stderr, "korvel-cli: interrupted; " +
                                              std::to_string(flow.SizesPending()) +
                                              " rows are listed without their size");
        flow.CancelSizes();
    }
    int code = 0;
    if (downloads_ != nullptr) {
        code = downloads_->Finish(interrupted);
        downloads_.reset();
    }
    refresh_.reset();
    Terminal::Instance().EndStatus();
    const auto rows = session_->Rows().Snapshot();
    printer_->PrintRest(rows);
    counts_ = status_.Figures(rows);
    session_->Rows().RemoveObserver(printer_.get());
    session_->Rows().RemoveObserver(&status_);
    if (job_ != nullptr) {
        jobKept_ = job_->Finish();
    }
    // Reports that come after Finish are not rows any more; the size
    // workers go while the dispatcher they answer through is there.
    session_->Close();
    return code;
}

}  // namespace korvel::cli
