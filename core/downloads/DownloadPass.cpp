/*
 * Runs one download pass: it reads ImgSize, Parallel, SkipDuplicates and SaveDirectory from the
 * settings, then hands the rows to one ParallelPass, either on the parallel bars with several
 * workers or on the owner's bar with one.
 */
#include "core/downloads/DownloadPass.h"

#include "core/downloads/ParallelBars.h"
#include "core/downloads/ParallelPass.h"

namespace korvel::core {

DownloadPass::DownloadPass(PictureRows& rows, const Settings& settings, downloadbar::TDownBar& bar,
                           std::function<bool()> terminated, ParallelBars* parallelBars,
                           const std::atomic<bool>* cancel, PassFeed* feed)
    : rows_(rows),
      settings_(settings),
      bar_(bar),
      terminated_(std::move(terminated)),
      parallelBars_(parallelBars),
      cancel_(cancel),
      feed_(feed) {}

PassOutcome DownloadPass::Run() {
    const auto threshold =
        SizeThreshold(settings_.ReadInteger(Settings::kSection, Settings::kImgSize, -1));
    if (!threshold) {
        // SizeThreshold gave no minimum, so the pass ends before touching any row.
        return PassOutcome::ThresholdTooBig;
    }
    const int parallel = settings_.ParallelDownloads();
    // The rows of this moment; rows added later are left to the next pass.
    // A pass of chosen rows takes those only, and nothing fed later.
    const auto keys = only_ ? *only_ : rows_.Keys();
    PassFeed* feed = only_ ? nullptr : feed_;
    const bool skipDuplicates =
        settings_.ReadInteger(Settings::kSection, Settings::kSkipDuplicates, 0) != 0;
    const std::string saveFolder =
        settings_.ReadString(Settings::kSection, Settings::kSaveDirectory, "");
    // Captures by reference so both branches share the same setup; the pass object lives only
    // within this call.
    const auto run = [&](PassBars& bars, int workers) {
        ParallelPass pass(rows_, bars, workers, *threshold, terminated_, cancel_);
        if (skipDuplicates) {
            pass.SkipDuplicates(saveFolder);
        }
        return pass.Run(keys, feed);
    };
    // Parallel 3 with parallel bars gives three workers on bars of their own; Parallel 3 without
    // them, or Parallel 1, falls to one worker.
    if (parallel > 1 && parallelBars_ != nullptr) {
        parallelBars_->Prepare(bar_, parallel);
        return run(*parallelBars_, parallel);
    }
    OwnBar own(bar_);
    return run(own, 1);
}

}  // namespace korvel::core
