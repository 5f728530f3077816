/*
 * Runs one FTP download through `platform::FtpSession`. It checks the port, then logs in, changes
 * directory, looks up the file's size and opens it. Only then does it create the local file and
 * copy 4096-byte blocks into it, reporting start and progress through `TransferReport`. The shared
 * stop flag is checked before each block and also handed to the session. `Fail` keeps the first
 * reason in `error_`. `Run` returns true only when the transfer ended as expected and the local
 * file closed.
 */
#include "downloadbar/FtpDownload.h"

#include <utility>

#include "downloadbar/LocalFile.h"
#include "platform/FtpSession.h"

namespace korvel::downloadbar {

using platform::FtpReadStatus;

FtpDownload::FtpDownload(FtpDownloadSettings settings, const std::atomic<bool>& stop,
                         TransferReport report)
    : settings_(std::move(settings)), stop_(stop), report_(std::move(report)) {}

// Only the first reason is kept; always false, so callers can `return Fail(...)`.
bool FtpDownload::Fail(const std::string& reason) {
    if (error_.empty()) {
        error_ = reason;
    }
    return false;
}

bool FtpDownload::Run() {
    if (settings_.port <= 0 || settings_.port > 65535) {
        return Fail("the FTP port " + std::to_string(settings_.port) + " is not valid");
    }
    platform::FtpSession session;
    // The session gets the same stop flag the loop checks, and its `Read` can answer Cancelled.
    session.SetCancelFlag(&stop_);
    session.SetStallLimit(settings_.readTimeout);
    const platform::FtpSession::Login login{settings_.host,
                                            static_cast<std::uint16_t>(settings_.port),
                                            settings_.user, settings_.password};
    const std::string source = "ftp " + settings_.host + " \"" + settings_.fileName + "\"";
    const std::string stopped = "the download of " + source + " was stopped";
    if (!session.Connect(login) || !session.SetCurrentDirectory(settings_.directory)) {
        // After a stop, the stop message replaces whatever error the session reports.
        return Fail(stop_.load() ? stopped : session.LastError());
    }
    const auto expected = session.FindFile(settings_.fileName);
    // A negative size from `FindFile` is treated as unknown below.
    if (!expected || !session.OpenFile(settings_.fileName)) {
        return Fail(stop_.load() ? stopped : session.LastError());
    }
    LocalFile file;
    if (!file.Create(settings_.localFile)) {
        return Fail(file.Error());
    }
    // An unknown size is reported as a maximum of 0.
    const std::int64_t maximum = *expected >= 0 ? *expected : 0;
    if (report_.started) {
        report_.started(maximum);
    }
    bool done = false;
    std::int64_t total = 0;
    char block[4096];
    for (;;) {
        if (stop_.load()) {
            Fail(stopped);
            break;
        }
        // Once the listed size has arrived, reading stops without waiting for the end of the data.
        if (*expected >= 0 && total == *expected) {
            done = true;
            break;
        }
        std::size_t count = 0;
        const FtpReadStatus status = session.Read(block, sizeof block, count);
        if (status == FtpReadStatus::End) {
            // Without a listed size the clean end of the data ends the file.
            done =
                *expected < 0 || Fail(source + ": the data ended after " + std::to_string(total) +
                                      " of " + std::to_string(*expected) + " bytes");
            break;
        }
        if (status == FtpReadStatus::Cancelled) {
            Fail(stopped);
            break;
        }
        if (status != FtpReadStatus::Data) {
            Fail(
                session.LastError() + " (" + std::to_string(total) + " of " +
                (*expected >= 0 ? std::to_string(*expected) : std::string("an unknown number of")) +
                " bytes arrived)");
            break;
        }
        if (!file.Append(block, count)) {
            break;
        }
        total += static_cast<std::int64_t>(count);
        if (report_.progressed) {
            report_.progressed(total, maximum);
        }
    }
    // A failed close makes the download fail even after every byte arrived.
    if (!file.Close()) {
        done = Fail(file.Error());
    }
    // Closes the session on every path that reached the loop.
    session.Close();
    return done;
}

}  // namespace korvel::downloadbar
