#include "platform/FtpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace korvel::platform {

struct FtpSession::Transfer {
    std::string data;
    std::size_t consumed = 0;
    bool accepted = false;  // the server answered RETR with 125 or 150
    bool done = false;
    CURLcode result = CURLE_OK;
};

namespace {

CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}
CURLM* Multi(void* handle) {
    return static_cast<CURLM*>(handle);
}

int OnProgress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The control connection's replies; a 125 or 150 reply means the file is open.
std::size_t OnReply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* accepted = static_cast<bool*>(user);
    const std::size_t length = size * count;
    if (length >= 4 && (std::memcmp(data, "150 ", 4) == 0 || std::memcmp(data, "125 ", 4) == 0)) {
        *accepted = true;
    }
    return length;
}

// One path segment for the URL, with every reserved byte escaped.
std::string Escape(CURL* curl, const std::string& segment) {
    char* escaped = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
    std::string result = escaped != nullptr ? escaped : "";
    curl_free(escaped);
    return result;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

FtpSession::FtpSession() = default;

FtpSession::~FtpSession() {
    Close();
}

std::string FtpSession::BaseUrl() const {
    return "ftp://" + UrlHost(login_.host) + ":" + std::to_string(login_.port) + "/";
}

std::string FtpSession::FileUrl(const std::string& name) const {
    return BaseUrl() + directoryPath_ + Escape(Easy(easy_), name);
}

bool FtpSession::RunNoBody(const std::string& url, int& curlCode) {
    errorBuffer_[0] = '\0';
    curl_easy_setopt(Easy(easy_), CURLOPT_URL, url.c_str());
    curl_easy_setopt(Easy(easy_), CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(Easy(easy_));
    curlCode = code;
    return code == CURLE_OK;
}

bool FtpSession::Connect(const Login& login) {
    Close();
    error_.clear();
    login_ = login;
    directoryPath_.clear();
    easy_ = curl_easy_init();
    const std::string server =
        "FTP server " + UrlHost(login.host) + ":" + std::to_string(login.port);
    if (easy_ == nullptr) {
        error_ = "cannot reach " + server + ": the network library failed to start";
        return false;
    }
    CURL* curl = Easy(easy_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(stallLimit_.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel_);
    // Active mode: the server connects back to the address of the control
    // connection; one CWD to the whole directory; binary transfers.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // The look-ups report what they learn as header text; nothing to keep.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Discard);
    if (!login.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str());
    }
    int code = 0;
    if (!RunNoBody(BaseUrl(), code)) {
        error_ = "cannot log in to " + server + ": " +
                 (errorBuffer_[0] != '\0' ? errorBuffer_
                                          : curl_easy_strerror(static_cast<CURLcode>(code)));
        return false;
    }
    return true;
}

bool FtpSession::SetCurrentDirectory(const std::string& directory) {
    if (easy_ == nullptr) {
        error_ = "no FTP session";
        return false;
    }
    std::string path = directory;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string urlPath = !path.empty() && path.front() == '/' ? "%2F" : "";
    std::size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            if (!first) {
                urlPath += '/';
            }
            urlPath += Escape(Easy(easy_), path.substr(start, slash - start));
            first = false;
        }
        start = slash + 1;
    }
    urlPath += "/";
    int code = 0;
    if (!RunNoBody(BaseUrl() + urlPath, code)) {
        error_ = "cannot change to directory \"" + directory + "\" on " + login_.host + ": " +
                 (errorBuffer_[0] != '\0' ? errorBuffer_
                                          : curl_easy_strerror(static_cast<CURLcode>(code)));
        return false;
    }
    directoryPath_ = urlPath;
    return true;
}

std::optional<std::int64_t> FtpSession::FindFile(const std::string& name) {
    if (easy_ == nullptr || name.empty()) {
        error_ = "no file named";
        return std::nullopt;
    }
    int code = 0;
    if (!RunNoBody(FileUrl(name), code)) {
        error_ = "cannot find \"" + name + "\" on " + login_.host + ": " +
                 (errorBuffer_[0] != '\0' ? errorBuffer_
                                          : curl_easy_strerror(static_cast<CURLcode>(code)));
        return std::nullopt;
    }
    curl_off_t size = -1;
    curl_easy_getinfo(Easy(easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size < 0 ? std::int64_t{-1} : static_cast<std::int64_t>(size);
}

void FtpSession::Pump(std::chrono::milliseconds wait) {
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &left)) {
        if (message->msg == CURLMSG_DONE) {
            transfer_->done = true;
            transfer_->result = message->data.result;
        }
    }
    if (!transfer_->done && transfer_->consumed == transfer_->data.size()) {
        curl_multi_poll(Multi(multi_), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

bool FtpSession::OpenFile(const std::string& name) {
    if (easy_ == nullptr || multi_ != nullptr) {
        error_ = easy_ == nullptr ? "no FTP session" : "a file is already open";
        return false;
    }
    CURL* curl = Easy(easy_);
    transfer_ = std::make_unique<Transfer>();
    errorBuffer_[0] = '\0';
    const std::string url = FileUrl(name);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer_->data);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer_->accepted);
    multi_ = curl_multi_init();
    curl_multi_add_handle(Multi(multi_), curl);
    const auto deadline = std::chrono::steady_clock::now() + stallLimit_;
    while (!transfer_->accepted && transfer_->data.empty() && !transfer_->done) {
        if (Cancelled() || std::chrono::steady_clock::now() > deadline) {
            error_ =
                Cancelled() ? "cancelled" : "the server did not start sending \"" + name + "\"";
            return false;
        }
        Pump(std::chrono::milliseconds(50));
    }
    if (transfer_->done && transfer_->result != CURLE_OK) {
        error_ = "cannot open \"" + name + "\" on " + login_.host + ": " +
                 (errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(transfer_->result));
        return false;
    }
    return true;
}

FtpReadStatus FtpSession::Read(char* buffer, std::size_t capacity, std::size_t& received) {
    received = 0;
    if (multi_ == nullptr) {
        error_ = "no file is open";
        return FtpReadStatus::Failed;
    }
    capacity = std::min<std::size_t>(capacity, 4096);
    auto lastData = std::chrono::steady_clock::now();
    for (;;) {
        Transfer& transfer = *transfer_;
        if (transfer.consumed < transfer.data.size()) {
            received = std::min(capacity, transfer.data.size() - transfer.consumed);
            std::memcpy(buffer, transfer.data.data() + transfer.consumed, received);
            transfer.consumed += received;
            if (transfer.consumed == transfer.data.size()) {
                transfer.data.clear();
                transfer.consumed = 0;
            }
            return FtpReadStatus::Data;
        }
        if (transfer.done) {
            if (transfer.result == CURLE_OK) {
                return FtpReadStatus::End;
            }
            error_ = "the transfer from " + login_.host + " failed: " +
                     (errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(transfer.result));
            return FtpReadStatus::Failed;
        }
        if (Cancelled()) {
            return FtpReadStatus::Cancelled;
        }
        if (std::chrono::steady_clock::now() - lastData > stallLimit_) {
            error_ = "no data from " + login_.host + " for " + std::to_string(stallLimit_.count()) +
                     " ms";
            return FtpReadStatus::Failed;
        }
        Pump(std::chrono::milliseconds(50));
        if (!transfer_->data.empty()) {
            lastData = std::chrono::steady_clock::now();
        }
    }
}

void FtpSession::Close() {
    if (multi_ != nullptr) {
        curl_multi_remove_handle(Multi(multi_), Easy(easy_));
        curl_multi_cleanup(Multi(multi_));
        multi_ = nullptr;
    }
    transfer_.reset();
    if (easy_ != nullptr) {
        curl_easy_cleanup(Easy(easy_));
        easy_ = nullptr;
    }
}

}  // namespace korvel::platform
