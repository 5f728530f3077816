// The main window's jobs: the search saved in a job file and kept written
// while it runs, a job opened to go on with, and the offer at start to go on
// with the last job that was not finished.
#include <QCoreApplication>
#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/ReasonTexts.h"
#include "app/U_Main.h"
#include "core/downloads/DownloadPass.h"
#include "core/jobs/KeptJob.h"
#include "core/search/SearchSession.h"
#include "core/settings/IntegerText.h"
#include "core/settings/SettingsFile.h"
#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

constexpr int kStatusPanel = 1;

// The job still has work: its crawl goes on, or a row awaits its size or
// its download (rows below the job's minimum size never will).
bool Unfinished(const core::Job& job) {
    if (job.crawling && !job.queued.empty()) {
        return true;
    }
    const auto imgSize = job.settings.find(core::Settings::kImgSize);
    const auto threshold = core::SizeThreshold(
        imgSize == job.settings.end() ? -1 : core::ReadIntegerText(imgSize->second, -1));
    for (const auto& kept : job.rows) {
        core::PictureRow row;
        row.sizeText = kept.sizeText;
        row.state = kept.state;
        row.awaitingSize = kept.awaitingSize;
        if (kept.state == core::RowState::rowPending &&
            (kept.awaitingSize || !threshold || core::AwaitsDownload(row, *threshold))) {
            return true;
        }
    }
    return false;
}

}  // namespace

core::MessageHook TFrm_Main::JobReport() {
    return [this](const std::string& text) {
        report_.Show(this, ReasonText(text, QStringLiteral("\n")));
    };
}

QString TFrm_Main::ChooseJobFile(bool forSaving) {
    if (setup_.chooseJobFile) {
        return setup_.chooseJobFile(forSaving);
    }
    const QString filter = QCoreApplication::translate("korvel::app::TFrm_Main",
                                                       "Korvel 任务 (*.korveljob);;所有文件 (*)");
    QString folder = QString::fromUtf8(setup_.dataFolder);
    if (job_) {
        folder = QString::fromUtf8(job_->Path());
    }
    if (!forSaving) {
        return QFileDialog::getOpenFileName(
            this, QCoreApplication::translate("korvel::app::TFrm_Main", "打开任务"), folder,
            filter);
    }
    QFileDialog dialog(this, QCoreApplication::translate("korvel::app::TFrm_Main", "保存任务"),
                       folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("korveljob"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
}

// The search as it stands goes into the file, and is kept written there
// while it runs and when the window closes.
void TFrm_Main::N_SaveJobClick() {
    if (session_->Scan().StartingUrl().empty()) {
        throw std::runtime_error(QCoreApplication::translate("korvel::app::TFrm_Main",
                                                             "还没有可以保存的搜索：请先搜索图片。")
                                     .toStdString());
    }
    const std::string path = ChooseJobFile(true).toUtf8().toStdString();
    if (path.empty()) {
        return;
    }
    if (job_ && job_->Path() == path) {
        job_->Save();
        return;
    }
    auto job = std::make_unique<core::KeptJob>(path, JobReport());
    job->Attach(*session_, setup_.dispatcher);
    if (!job->Save()) {
        return;  // said, naming the file; the job kept so far stays
    }
    LetGoOfJob();
    job->StartKeeping();
    job_ = std::move(job);
    settingsFile_->WriteString(core::Settings::kSection, core::Settings::kLastJob, path);
}

void TFrm_Main::N_OpenJobClick() {
    const std::string path = ChooseJobFile(false).toUtf8().toStdString();
    if (!path.empty()) {
        OpenJob(path);
    }
}

void TFrm_Main::OpenJob(const std::string& path) {
    auto job = std::make_unique<core::KeptJob>(path, JobReport());
    if (const std::string error = job->Load(core::KeptJob::Missing::Error); !error.empty()) {
        throw std::runtime_error(
            (QCoreApplication::translate("korvel::app::TFrm_Main", "无法打开任务：") +
             ReasonText(error, QStringLiteral("\n")))
                .toStdString());
    }
    if (startPending_) {
        return;
    }
    const bool busy = session_->Searching() || DownloadsRunning();
    if (busy &&
        !AskYesNo(QCoreApplication::translate("korvel::app::TFrm_Main", "打开任务"),
                  QCoreApplication::translate("korvel::app::TFrm_Main",
                                              "正在搜索或下载。停止它们，打开这个任务吗？"))) {
        return;
    }
    if (!busy) {
        GoOnWithJob(std::move(job));
        return;
    }
    StopSearchKeepingJob();
    session_->StopDownloads();
    // The rows of the running search go once it has ended, so that none of
    // its late links mixes with the job's.
    auto held = std::make_shared<std::unique_ptr<core::KeptJob>>(std::move(job));
    AfterRunningSearchEnds([this, held] { GoOnWithJob(std::move(*held)); });
}

// The job's settings become the window's, its rows come back with their
// states, and its crawl goes on from its queue; downloads go on when the
// user starts them.
void TFrm_Main::GoOnWithJob(std::unique_ptr<core::KeptJob> job) {
    LetGoOfJob();
    const core::Job& kept = *job->Existing();
    core::ApplyJobSettings(kept, *settingsFile_);
    ui_->Combo_Filter->setCurrentText(QString::fromUtf8(kept.typeText));
    ui_->Combo_Url->setCurrentText(QString::fromUtf8(kept.startUrl));
    job->Attach(*session_, setup_.dispatcher);
    // The status bar counts the earlier runs' pages and pictures too; a
    // page still queued (its fetch was cut off) is fetched and counted again.
    std::set<std::string> queued;
    for (const auto& page : kept.queued) {
        queued.insert(page.url);
    }
    const auto pages = std::count_if(kept.visited.begin(), kept.visited.end(), [&](const auto& v) {
        return v.page && queued.count(v.url) == 0;
    });
    carried_ = {true, static_cast<int>(pages), static_cast<int>(kept.rows.size())};
    const bool crawling = job->Resume();
    job->StartKeeping();
    settingsFile_->WriteString(core::Settings::kSection, core::Settings::kLastJob, job->Path());
    if (!crawling) {
        ui_->StatusBar1->SetPanelText(
            kStatusPanel, QCoreApplication::translate("korvel::app::TFrm_Main",
                                                      "已打开任务 %1：搜索已结束，可以继续下载。")
                              .arg(QString::fromUtf8(job->Path())));
    }
    job_ = std::move(job);
    RefreshOverall();
}

void TFrm_Main::OfferLastJob() {
    const std::string path =
        settingsFile_->ReadString(core::Settings::kSection, core::Settings::kLastJob, "");
    if (path.empty()) {
        return;
    }
    auto job = std::make_unique<core::KeptJob>(path, JobReport());
    if (const std::string error = job->Load(core::KeptJob::Missing::Error); !error.empty()) {
        // Not offered again; the file stays as it is.
        settingsFile_->WriteString(core::Settings::kSection, core::Settings::kLastJob, "");
        throw std::runtime_error(
            (QCoreApplication::translate("korvel::app::TFrm_Main", "无法继续上次的任务：") +
             ReasonText(error, QStringLiteral("\n")))
                .toStdString());
    }
    if (!Unfinished(*job->Existing())) {
        return;
    }
    if (!AskYesNo(
            QCoreApplication::translate("korvel::app::TFrm_Main", "继续任务"),
            QCoreApplication::translate("korvel::app::TFrm_Main",
                                        "上次的任务还没有完成：\n%1\n（%2）\n继续这个任务吗？")
                .arg(QString::fromUtf8(path), QString::fromUtf8(job->Existing()->startUrl)))) {
        // Left as it is: it can still be opened from the File menu.
        settingsFile_->WriteString(core::Settings::kSection, core::Settings::kLastJob, "");
        return;
    }
    GoOnWithJob(std::move(job));
}

void TFrm_Main::StopSearchKeepingJob() {
    if (job_ && session_->Searching()) {
        job_->HoldCrawl();
    }
    session_->StopSearch();
}

void TFrm_Main::LetGoOfJob() {
    if (job_) {
        job_->Finish();
        job_.reset();
    }
}

}  // namespace korvel::app
