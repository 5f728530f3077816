#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "downloadbar/TransferReport.h"

namespace korvel::downloadbar {

struct FtpDownloadSettings {
    std::string host;
    int port = 21;
    std::string user;  // empty: anonymous
    std::string password;
    std::string directory = "\\";
    std::string fileName;
    std::string localFile;
    // Longest wait for the next block of data.
    std::chrono::milliseconds readTimeout{60000};
};

// One FTP download, always into a fresh local file: log in, change to the
// directory, look the file up for its size, open it (binary, active mode)
// and copy it block by block. True only when exactly the listed size
// arrived (or, where the server lists no size, the whole transfer ended
// cleanly). Nothing local is touched before the remote file is open.
class FtpDownload {
public:
    FtpDownload(FtpDownloadSettings settings, const std::atomic<bool>& stop, TransferReport report);

    bool Run();
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& reason);

    FtpDownloadSettings settings_;
    const std::atomic<bool>& stop_;
    TransferReport report_;
    std::string error_;
};

}  // namespace korvel::downloadbar
