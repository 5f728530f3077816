#pragma once

#include <string>

#include "downloadbar/GaugeView.h"

namespace korvel::core {

// One file to download on its own (korvel-cli fetch): an http, https or
// ftp address and the local file, resumed where it is partly there (http,
// https) or written afresh (ftp).
struct FetchRequest {
    std::string url;
    std::string localFile;
    std::string proxy;  // HOST:PORT of an HTTP proxy, or empty
    std::string proxyUser;
    std::string proxyPassword;
};

struct FetchOutcome {
    // Empty when the request could be tried; else why it cannot (a usage
    // error: a scheme other than http, https or ftp, a proxy that is no
    // HOST:PORT, an ftp address that cannot be sent).
    std::string refused;
    bool done = false;
    std::string error;     // why the download failed, naming the address or file
    std::string shownUrl;  // the address as it may be shown: without a password
};

// Downloads the file on a bar of its own, its progress shown on `progress`
// (may be null). Blocks until the transfer ends.
FetchOutcome FetchFile(const FetchRequest& request, downloadbar::GaugeView* progress);

}  // namespace korvel::core
