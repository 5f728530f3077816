#include "core/downloads/FetchFile.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "core/settings/OptionTable.h"
#include "downloadbar/TDownBar.h"
#include "platform/AsciiText.h"

namespace korvel::core {

namespace {

// The parts of an ftp:// address, decoded.
struct FtpAddress {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string directory;  // "" for the server's root
    std::string fileName;
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return "";
    }
    std::string text = value;
    curl_free(value);
    return text;
}

// A part that must decode: false when it holds an escaped control
// character (%00, %0A, %0D, ...), which no FTP command can carry. A
// missing part decodes to "".
bool DecodedPart(CURLU* url, CURLUPart part, std::string& text) {
    char* value = nullptr;
    const CURLUcode code = curl_url_get(url, part, &value, CURLU_URLDECODE);
    text = code == CURLUE_OK && value != nullptr ? value : "";
    curl_free(value);
    return code == CURLUE_OK || code == CURLUE_NO_USER || code == CURLUE_NO_PASSWORD;
}

std::optional<FtpAddress> ParseFtpAddress(const std::string& text, std::string& error) {
    const std::string form = "expected ftp://[user[:password]@]host[:port]/dir/file";
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        error = form;
        return std::nullopt;
    }
    FtpAddress address;
    address.host = UrlPart(url.get(), CURLUPART_HOST);
    if (address.host.size() > 2 && address.host.front() == '[') {
        address.host = address.host.substr(1, address.host.size() - 2);
    }
    const std::string port = UrlPart(url.get(), CURLUPART_PORT);
    address.port = port.empty() ? 21 : std::stoi(port);
    // Credentials that cannot be sent are refused, never replaced by an
    // anonymous login.
    if (!DecodedPart(url.get(), CURLUPART_USER, address.user) ||
        !DecodedPart(url.get(), CURLUPART_PASSWORD, address.password)) {
        error =
            "the user name or password holds a control character (such as %0A, %0D or %00), "
            "which FTP cannot send";
        return std::nullopt;
    }
    std::string path;
    if (!DecodedPart(url.get(), CURLUPART_PATH, path)) {
        error =
            "the path holds a control character (such as %0A, %0D or %00), which FTP "
            "cannot send";
        return std::nullopt;
    }
    // The path after the host's "/", relative to the login folder as in
    // every ftp:// address; "%2F" at its start makes it absolute.
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    }
    const std::size_t slash = path.rfind('/');
    address.directory = slash == std::string::npos ? "" : path.substr(0, slash);
    address.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (address.host.empty() || address.fileName.empty()) {
        error = form;
        return std::nullopt;
    }
    return address;
}

// The address as it may be shown: without a password.
std::string Shown(const std::string& text) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return text.find('@') == std::string::npos ? text : "the address";
    }
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    return UrlPart(url.get(), CURLUPART_URL);
}

}  // namespace

FetchOutcome FetchFile(const FetchRequest& request, downloadbar::GaugeView* progress) {
    FetchOutcome outcome;
    outcome.shownUrl = Shown(request.url);
    const auto hasScheme = [&](std::string_view scheme) {
        return platform::AsciiStartsWithFolded(request.url, scheme);
    };
    const bool ftp = hasScheme("ftp://");
    if (!ftp && !hasScheme("http://") && !hasScheme("https://")) {
        outcome.refused = "URL must start with http://, https:// or ftp://";
        return outcome;
    }
    HostPort proxy;
    if (!request.proxy.empty()) {
        const auto given = ParseHostPort(request.proxy);
        if (!given) {
            outcome.refused = "--proxy takes HOST:PORT";
            return outcome;
        }
        if (ftp) {
            outcome.refused = "--proxy applies to http and https addresses";
            return outcome;
        }
        proxy = *given;
    } else if (!request.proxyUser.empty() || !request.proxyPassword.empty()) {
        outcome.refused = "--proxy-user and --proxy-password need --proxy";
        return outcome;
    }
    downloadbar::TDownBar bar(progress);
    if (ftp) {
        std::string error;
        const auto address = ParseFtpAddress(request.url, error);
        if (!address) {
            outcome.refused = error;
            return outcome;
        }
        outcome.done =
            bar.FtpDownLoad(address->host, address->user, address->password, address->port,
                            address->directory, address->fileName, request.localFile);
    } else {
        outcome.done =
            bar.HttpDownLoad(request.url, request.localFile, 80, !proxy.host.empty(), proxy.host,
                             proxy.port, request.proxyUser, request.proxyPassword);
    }
    if (!outcome.done) {
        outcome.error = bar.LastError();
    }
    return outcome;
}

}  // namespace korvel::core
