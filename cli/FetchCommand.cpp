#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/ProgressLine.h"
#include "downloadbar/TDownBar.h"
#include "platform/TlsConfig.h"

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

// The parts of an ftp:// address, decoded.
struct FtpAddress {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string directory;  // "" for the server's root
    std::string fileName;
};

constexpr int kUsageError = 2;

int Usage(const std::string& message) {
    std::fprintf(stderr, "korvel-cli fetch: %s\n", message.c_str());
    return kUsageError;
}

bool HasScheme(const std::string& url, const std::string& scheme) {
    if (url.size() < scheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] + 32) : url[i];
        if (c != scheme[i]) {
            return false;
        }
    }
    return true;
}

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

int RunFetch(const FetchOptions& options) {
    const bool ftp = HasScheme(options.url, "ftp://");
    if (!ftp && !HasScheme(options.url, "http://") && !HasScheme(options.url, "https://")) {
        return Usage("URL must start with http://, https:// or ftp://");
    }
    std::string proxyHost;
    int proxyPort = 0;
    if (!options.proxy.empty()) {
        const std::size_t colon = options.proxy.rfind(':');
        const std::string port = colon == std::string::npos ? "" : options.proxy.substr(colon + 1);
        if (colon == 0 || port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) == 0 ||
            std::stoi(port) > 65535) {
            return Usage("--proxy takes HOST:PORT");
        }
        if (ftp) {
            return Usage("--proxy applies to http and https addresses");
        }
        proxyHost = options.proxy.substr(0, colon);
        proxyPort = std::stoi(port);
    } else if (!options.proxyUser.empty() || !options.proxyPassword.empty()) {
        return Usage("--proxy-user and --proxy-password need --proxy");
    }
    if (!options.caFile.empty()) {
        platform::SetCaFile(options.caFile);
    }

    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
    downloadbar::TDownBar bar(&progress);
    bool done = false;
    if (ftp) {
        std::string error;
        const auto address = ParseFtpAddress(options.url, error);
        if (!address) {
            return Usage(error);
        }
        done = bar.FtpDownLoad(address->host, address->user, address->password, address->port,
                               address->directory, address->fileName, options.localFile);
    } else {
        done = bar.HttpDownLoad(options.url, options.localFile, 80, !proxyHost.empty(), proxyHost,
                                proxyPort, options.proxyUser, options.proxyPassword);
    }
    progress.Finish();
    const std::string url = Shown(options.url);
    if (!done) {
        std::fprintf(stderr, "korvel-cli fetch: %s failed: %s\n", url.c_str(),
                     bar.LastError().c_str());
        return 1;
    }
    const double seconds = progress.Seconds();
    const auto bytes = static_cast<double>(progress.Received());
    std::fprintf(stderr, "korvel-cli fetch: %s -> %s: %lld bytes in %.2f s (%s/s)\n", url.c_str(),
                 options.localFile.c_str(), static_cast<long long>(progress.Received()), seconds,
                 HumanBytes(seconds > 0 ? bytes / seconds : 0).c_str());
    return 0;
}

}  // namespace

CommandRunner AddFetchCommand(CLI::App& app) {
    auto options = std::make_shared<FetchOptions>();
    CLI::App* fetch = app.add_subcommand(
        "fetch", "Download one file, resuming a partial LOCALFILE (http, https) or afresh (ftp)");
    fetch->add_option("--proxy", options->proxy, "HTTP proxy as HOST:PORT");
    fetch->add_option("--proxy-user", options->proxyUser, "user name for the proxy");
    fetch->add_option("--proxy-password", options->proxyPassword, "password for the proxy");
    fetch
        ->add_option("--cacert", options->caFile,
                     "verify TLS peers against the CA certificates in FILE (PEM)")
        ->check(CLI::ExistingFile);
    fetch
        ->add_option("URL", options->url,
                     "http(s)://host[:port]/path or ftp://[user[:pass]@]host[:port]/dir/file")
        ->required();
    fetch->add_option("LOCALFILE", options->localFile, "the file to write")->required();
    return [options] { return RunFetch(*options); };
}

}  // namespace korvel::cli
