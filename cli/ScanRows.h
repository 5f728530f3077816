#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "cli/DownloadPasses.h"
#include "cli/RowPrinter.h"
#include "cli/ScanStatus.h"
#include "core/engine/MainThread.h"
#include "core/jobs/KeptJob.h"
#include "core/search/SearchSession.h"
#include "core/settings/MemorySettings.h"
#include "core/timers/PostingTimer.h"

namespace korvel::cli {

// The picture rows of `korvel-cli scan`, made by the same search flow as
// the main window's: --type is the type box; --save-dir, --min-size,
// --min-width, --min-height, --depth, --parallel, --keep-folders,
// --skip-duplicates, --classic, --largest-srcset-only, --next-pages and
// --full-size-only stand for the settings of their rows in the option table (read by the
// table's rules: "0x10" is 16; a value out of its range is a usage error);
// with --download the rows are downloaded from the first one on, while the
// scan goes on. Each row is printed once it is final (RowPrinter).
class ScanRows {
public:
    // Adds the options to the scan command (those it already has are used
    // as they are).
    explicit ScanRows(CLI::App& scanCommand);

    // Search start as the main window's, on the session (which then turns
    // every found link into a row): "http://" added when "://" is missing,
    // the depth handed over, StartWithUrl. False when refused. The session
    // outlives Finish.
    // With `job`, the search is kept in its file; a job read from the file
    // brings its own settings and type and goes on where it stood.
    bool StartSearch(core::SearchSession& session, core::Dispatcher& dispatcher, std::string url,
                     core::KeptJob* job = nullptr);
    // False once StartSearch went on with a job whose crawl had ended.
    bool Crawling() const { return crawling_; }
    // After the scan has ended: waits for the last sizes, ends the
    // downloads when asked for, then prints the rows not printed yet on
    // stdout (tab-separated, or "Row" objects with --events). Once
    // `interrupted` (Ctrl-C) holds, sizes not known yet are given up and
    // downloads stop. Returns the exit code of this part: 0 unless the
    // downloads could not run or were cut short.
    int Finish(core::Dispatcher& dispatcher, const std::function<bool()>& interrupted);
    // The rows as Finish left them.
    const ScanFigures& RowCounts() const { return counts_; }
    // What the terminal shows while the scan runs.
    ScanStatus& Status() { return status_; }
    bool DownloadAsked() const { return download_; }
    // The settings that the options stand for, before StartSearch.
    core::Settings& SettingsStore() { return settings_; }
    // After Finish: false when the job's last write failed.
    bool JobKept() const { return jobKept_; }

private:
    class FailedRowReport : public core::PictureRowsObserver {
    public:
        void RowAdded(std::size_t index, const core::PictureRow& row) override;
        void RowChanged(std::size_t index, const core::PictureRow& row) override;

    private:
        std::set<std::uint64_t> awaitingSize_;  // listed before their size answer
    };

    // Adds the table's option of the setting `key`; its value goes into
    // given_ as the settings store it.
    void AddSetting(CLI::App& command, const char* key);
    // The settings of the command line's options.
    void TakeOptions();
    RowFormat Format() const;
    // The save folder exists before the search starts: it is made when
    // missing (with --download). "" or why it cannot be used, naming it.
    std::string PrepareSaveFolder() const;
    // Each option given with a job read from its file whose value differs
    // from the job's is named in a warning: the job goes on as it began.
    void WarnOfIgnoredOptions(const core::Job& job, const std::string& jobPath) const;

    std::string type_;
    std::map<std::string, std::string> given_;  // Config.ini key: the text of its option's value
    bool download_ = false;
    bool acceptHtml_ = false;
    CLI::Option* events_ = nullptr;
    CLI::Option* json_ = nullptr;
    CLI::Option* typeOption_ = nullptr;
    const CLI::App& command_;

    core::MemorySettings settings_;
    core::SearchSession* session_ = nullptr;     // from StartSearch on
    std::unique_ptr<DownloadPasses> downloads_;  // with --download
    core::KeptJob* job_ = nullptr;
    bool crawling_ = true;
    bool jobKept_ = true;
    FailedRowReport failedRowReport_;
    std::unique_ptr<RowPrinter> printer_;  // from StartSearch on
    ScanFigures counts_;
    ScanStatus status_;
    std::unique_ptr<core::PostingTimer> refresh_;  // redraws the status line
};

}  // namespace korvel::cli
