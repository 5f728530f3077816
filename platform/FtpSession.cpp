/*
 * Talks to one FTP server through libcurl: Connect logs in with a kept easy handle,
 * SetCurrentDirectory and FindFile probe folders and files with no-body requests, and OpenFile
 * attaches that handle to a multi handle so Read can take the file in pieces while Pump drives the
 * transfer. The callers go in that order, and Close must end an opened file before another can be
 * opened. Every text that goes to the server is refused if it holds a control character. The last
 * 4xx or 5xx reply line the server sent is kept in refusal_ and added to the error messages.
 */
#include "platform/FtpSession.h"
#include "platform/UrlParts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace korvel::platform {

namespace {

// What the control connection said while a file was being opened.
struct ReplyWatch {
    bool accepted = false;  // the server answered RETR with 125 or 150
    // Points at the session's refusal_, so OnReply can keep failure replies; it must be set before
    // the transfer starts.
    std::string* refusal = nullptr;
};

}  // namespace

// Bytes arrive through OnData into `data`; Read hands them out from `consumed` onward, and Pump
// sets `done` and `result` once libcurl reports the transfer finished.
struct FtpSession::Transfer {
    std::string data;
    std::size_t consumed = 0;
    ReplyWatch replies;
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

// A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; without a flag
// nothing is ever cancelled.
int OnProgress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// Returning the full size tells libcurl the chunk was taken; anything a look-up sends is dropped.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Appends the whole chunk; the buffer only shrinks when Read has handed out all of it.
std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Keeps the last line of a 4xx or 5xx reply, as the server's words for a
// failure: printable, without its line end, and not too long to show.
void NoteRefusal(const char* data, std::size_t length, std::string& refusal) {
    // Only a final reply line counts: "550 No such file" has a space as its fourth character,
    // while a continuation line such as "550-" is skipped.
    if (length < 4 || (data[0] != '4' && data[0] != '5') || data[3] != ' ') {
        return;
    }
    // The line is cut to 200 bytes before its line end is stripped, so a long line may keep no
    // line end to strip.
    std::string line(data, std::min<std::size_t>(length, 200));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    // Each later failure line replaces the earlier one, so the last one seen is kept.
    refusal = line;
}

std::size_t OnRefusal(char* data, std::size_t size, std::size_t count, void* user) {
    NoteRefusal(data, size * count, *static_cast<std::string*>(user));
    return size * count;
}

// The control connection's replies; a 125 or 150 reply means the file is open.
std::size_t OnReply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* replies = static_cast<ReplyWatch*>(user);
    const std::size_t length = size * count;
    // 125 and 150 are the preliminary replies a server sends once it starts the transfer of a
    // file.
    if (length >= 4 && (std::memcmp(data, "150 ", 4) == 0 || std::memcmp(data, "125 ", 4) == 0)) {
        replies->accepted = true;
    }
    // Dereferenced without a check: OpenFile sets `refusal` before the handle is attached.
    NoteRefusal(data, length, *replies->refusal);
    return length;
}

// What failed, in plain words; the library's own texts can name internals
// of the connection that say nothing to the user.
std::string Describe(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "the host name is not known";
        case CURLE_COULDNT_CONNECT:
            return "the server cannot be reached (connection refused or no route)";
        case CURLE_OPERATION_TIMEDOUT:
            return "the server did not answer in time";
        case CURLE_LOGIN_DENIED:
        case CURLE_FTP_WEIRD_PASS_REPLY:
            return "the user name or password was refused";
        case CURLE_REMOTE_ACCESS_DENIED:
            return "access was refused";
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_COULDNT_RETR_FILE:
            return "the file or folder is not there";
        case CURLE_PARTIAL_FILE:
            return "the transfer ended before the whole file arrived";
        case CURLE_FTP_PORT_FAILED:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return "the data connection for the transfer could not be opened";
        case CURLE_ABORTED_BY_CALLBACK:
            return "stopped";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return "the connection broke";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_WEIRD_PASV_REPLY:
            return "the server's reply was not understood";
        default:
            // Any other code keeps libcurl's own description.
            return curl_easy_strerror(code);
    }
}

// The text as a message may show it: control characters as "?".
std::string ShownText(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}

bool HasControl(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// One path segment for the URL, with every reserved byte escaped.
std::string Escape(CURL* curl, const std::string& segment) {
    // Only unreserved bytes stay as they are, so a "/" in a name becomes %2F and cannot step into
    // another folder; an escape failure gives an empty segment.
    char* escaped = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
    std::string result = escaped != nullptr ? escaped : "";
    curl_free(escaped);
    return result;
}

}  // namespace

FtpSession::FtpSession() = default;

FtpSession::~FtpSession() {
    Close();
}

std::string FtpSession::BaseUrl() const {
    // Always ends with "/", so directoryPath_ and a file name can be appended directly.
    return "ftp://" + BracketedHost(login_.host) + ":" + std::to_string(login_.port) + "/";
}

std::string FtpSession::FileUrl(const std::string& name) const {
    // With directoryPath_ "pics/2020/" and name "a b.jpg" the URL ends ".../pics/2020/a%20b.jpg".
    return BaseUrl() + directoryPath_ + Escape(Easy(easy_), name);
}

std::string FtpSession::Reason(int curlCode) const {
    const std::string plain = Describe(static_cast<CURLcode>(curlCode));
    // The server's words are added only when a failure reply was seen since refusal_ was last
    // cleared.
    return refusal_.empty() ? plain : plain + " (the server answered \"" + refusal_ + "\")";
}

bool FtpSession::RefuseControl(const std::string& text, const std::string& what) {
    if (!HasControl(text)) {
        return false;
    }
    error_ = what + " holds a control character (such as CR, LF or NUL), which FTP cannot send";
    return true;
}

bool FtpSession::RunNoBody(const std::string& url, int& curlCode) {
    // Cleared first so a reply from an earlier request does not appear in this request's error.
    refusal_.clear();
    curl_easy_setopt(Easy(easy_), CURLOPT_URL, url.c_str());
    // With no body, the request logs in and goes to the URL's folder without fetching any file,
    // and for a file URL only asks about it.
    curl_easy_setopt(Easy(easy_), CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(Easy(easy_));
    curlCode = code;
    return code == CURLE_OK;
}

bool FtpSession::Connect(const Login& login) {
    // Any earlier connection and open file are torn down, so a second Connect starts afresh.
    Close();
    error_.clear();
    // A CR or LF would end the USER or PASS command early and start another.
    if (RefuseControl(login.host, "the FTP host name") ||
        RefuseControl(login.user, "the FTP user name") ||
        RefuseControl(login.password, "the FTP password")) {
        return false;
    }
    login_ = login;
    directoryPath_.clear();
    // This one handle is reused by every later call and keeps the options set here.
    easy_ = curl_easy_init();
    const std::string server =
        "FTP server " + BracketedHost(login.host) + ":" + std::to_string(login.port);
    if (easy_ == nullptr) {
        error_ = "cannot reach " + server + ": the network library failed to start";
        return false;
    }
    CURL* curl = Easy(easy_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    // In active mode this is how long the server has to connect back for a transfer.
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(stallLimit_.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    // Progress must be on for the cancel callback to run; the callback reads cancel_ on each
    // progress call.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel_);
    // Active mode: the server connects back to the address of the control
    // connection; one CWD to the whole directory; binary transfers.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // The look-ups report what they learn as header text; nothing to keep.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnRefusal);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &refusal_);
    // With no user name no credentials are set, and libcurl logs in anonymously.
    if (!login.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str());
    }
    int code = 0;
    // The login is proven by a no-body request to the server's top folder; no file is fetched.
    if (!RunNoBody(BaseUrl(), code)) {
        error_ = "cannot log in to " + server + ": " + Reason(code);
        return false;
    }
    return true;
}

bool FtpSession::SetCurrentDirectory(const std::string& directory) {
    if (easy_ == nullptr) {
        error_ = "no FTP session";
        return false;
    }
    if (RefuseControl(directory, "the FTP folder \"" + ShownText(directory) + "\"")) {
        return false;
    }
    std::string path = directory;
    // Backslashes are taken as separators too.
    std::replace(path.begin(), path.end(), '\\', '/');
    // A leading slash becomes "%2F" so the path starts at the server's root rather than the login
    // folder: "/pub\img" gives "%2Fpub/img/".
    std::string urlPath = !path.empty() && path.front() == '/' ? "%2F" : "";
    std::size_t start = 0;
    bool first = true;
    // Empty segments from doubled or trailing slashes are skipped; an empty directory gives just
    // "/", the login folder.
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
                 Reason(code);
        return false;
    }
    // Kept only after the server accepted the folder, so a failed change leaves the previous
    // folder in use.
    directoryPath_ = urlPath;
    return true;
}

std::optional<std::int64_t> FtpSession::FindFile(const std::string& name) {
    if (easy_ == nullptr || name.empty()) {
        error_ = "no file named";
        return std::nullopt;
    }
    if (RefuseControl(name, "the FTP file name \"" + ShownText(name) + "\"")) {
        return std::nullopt;
    }
    int code = 0;
    if (!RunNoBody(FileUrl(name), code)) {
        error_ = "cannot find \"" + name + "\" on " + login_.host + ": " + Reason(code);
        return std::nullopt;
    }
    curl_off_t size = -1;
    curl_easy_getinfo(Easy(easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    // A size of -1 means the server told no size, which is not a failure; failure is nullopt.
    return size < 0 ? std::int64_t{-1} : static_cast<std::int64_t>(size);
}

// Polls only when nothing is unread, so a Read with buffered bytes never sleeps; the poll lasts at
// most `wait`.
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
    // A non-null multi_ means a transfer is attached, and only one may be open.
    if (easy_ == nullptr || multi_ != nullptr) {
        error_ = easy_ == nullptr ? "no FTP session" : "a file is already open";
        return false;
    }
    if (RefuseControl(name, "the FTP file name \"" + ShownText(name) + "\"")) {
        return false;
    }
    CURL* curl = Easy(easy_);
    // The transfer must exist before the callbacks are given pointers into it.
    transfer_ = std::make_unique<Transfer>();
    refusal_.clear();
    transfer_->replies.refusal = &refusal_;
    const std::string url = FileUrl(name);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Reset because the look-ups leave NOBODY set.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer_->data);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer_->replies);
    multi_ = curl_multi_init();
    curl_multi_add_handle(Multi(multi_), curl);
    // The server has stallLimit_ from now to accept RETR or send bytes.
    const auto deadline = std::chrono::steady_clock::now() + stallLimit_;
    while (!transfer_->replies.accepted && transfer_->data.empty() && !transfer_->done) {
        if (Cancelled() || std::chrono::steady_clock::now() > deadline) {
            error_ =
                Cancelled() ? "cancelled" : "the server did not start sending \"" + name + "\"";
            // The transfer stays attached here, so Close must run before another OpenFile.
            return false;
        }
        Pump(std::chrono::milliseconds(50));
    }
    // A short file can arrive and end within one pump: its bytes are read
    // first, and Read reports the end with what arrived.
    if (transfer_->done && transfer_->result != CURLE_OK && transfer_->data.empty()) {
        error_ =
            "cannot open \"" + name + "\" on " + login_.host + ": " + Reason(transfer_->result);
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
    // At most 4096 bytes go out per call, whatever the buffer's size.
    capacity = std::min<std::size_t>(capacity, 4096);
    auto lastData = std::chrono::steady_clock::now();
    for (;;) {
        Transfer& transfer = *transfer_;
        if (transfer.consumed < transfer.data.size()) {
            received = std::min(capacity, transfer.data.size() - transfer.consumed);
            std::memcpy(buffer, transfer.data.data() + transfer.consumed, received);
            transfer.consumed += received;
            // Once everything buffered has been handed out the buffer is emptied, so it holds only
            // what arrived since.
            if (transfer.consumed == transfer.data.size()) {
                transfer.data.clear();
                transfer.consumed = 0;
            }
            return FtpReadStatus::Data;
        }
        // Buffered bytes are handed out first; the end or a failure is reported only once nothing
        // is left.
        if (transfer.done) {
            if (transfer.result == CURLE_OK) {
                return FtpReadStatus::End;
            }
            error_ = "the transfer from " + login_.host + " failed: " + Reason(transfer.result);
            return FtpReadStatus::Failed;
        }
        if (Cancelled()) {
            return FtpReadStatus::Cancelled;
        }
        // The stall is measured from this call's start or from the last bytes that arrived during
        // it.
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
        // The easy handle is taken off the multi handle before the multi handle goes, and is
        // itself cleaned up last.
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
