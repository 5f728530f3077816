#include "CrackUrl.h"

#include <curl/curl.h>

#include <memory>

#include "platform/CurlGlobal.h"

namespace korvel::scanner {

namespace {

// Longest scheme name that cracks; longer ones are refused.
constexpr std::size_t kMaxSchemeLength = 20;

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One decoded component, or empty when the URL has none.
std::string Part(CURLU* url, CURLUPart part, unsigned int flags = CURLU_URLDECODE) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(url, part, &text, flags) == CURLUE_OK && text != nullptr) {
        value = text;
    }
    curl_free(text);
    return value;
}

// The scheme as written before "://", or "" when the text has none. Text
// like "mailto:a@b" or "host:80/x" has no "://" and so no scheme here.
std::string WrittenScheme(const std::string& url) {
    const auto end = url.find("://");
    if (end == std::string::npos || end == 0) {
        return {};
    }
    for (std::size_t i = 0; i < end; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) {
            return {};
        }
    }
    return url.substr(0, end);
}

// True when something follows the authority as a path: libcurl reports "/"
// for "http://host", where the path is in fact empty.
bool HasWrittenPath(const std::string& url, std::size_t schemeLength) {
    const std::size_t start = schemeLength + 3;
    const auto end = url.find_first_of("/?#", start);
    return end != std::string::npos && url[end] == '/';
}

std::string DirectoryOf(const std::string& path) {
    const int k = LastCharPos('/', path);
    std::string directory;
    if (k < 2) {
        directory = "/";
    } else if (static_cast<std::size_t>(k) == path.size()) {
        directory = path;
    } else if (path.find('.', static_cast<std::size_t>(k)) != std::string::npos) {
        directory = path.substr(0, static_cast<std::size_t>(k));  // the last segment names a file
    } else {
        directory = path + "/";  // a last segment without a dot is a folder
    }
    return directory.empty() ? "/" : directory;
}

std::string DomainOf(const std::string& host) {
    const int c = LastCharPos('.', host);
    if (c < 2) {
        return {};
    }
    const std::string withoutLast = host.substr(0, static_cast<std::size_t>(c - 1));
    const int e = LastCharPos('.', withoutLast);
    if (e > 0) {
        return host.substr(static_cast<std::size_t>(e));
    }
    // One dot only: the part before it, not the whole host.
    return withoutLast;
}

}  // namespace

bool TCrackUrl::Crack(const std::string& Url_, const std::string& LocalRoot) {
    Url = Url_;
    ExtraInfo.clear();
    HostName.clear();
    Password.clear();
    Port = 0;
    Scheme.clear();
    LocalFileName.clear();
    UrlPath.clear();
    UserName.clear();
    Valid = false;

    const std::string scheme = WrittenScheme(Url);
    if (!scheme.empty() && scheme.size() <= kMaxSchemeLength) {
        platform::EnsureCurlInitialized();
        UrlHandle url(curl_url(), &curl_url_cleanup);
        // No scheme guessing, any scheme name, and spaces as pages write them.
        const unsigned int flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
        if (url && curl_url_set(url.get(), CURLUPART_URL, Url.c_str(), flags) == CURLUE_OK) {
            Valid = true;
            Scheme = Part(url.get(), CURLUPART_SCHEME, 0);
            HostName = Part(url.get(), CURLUPART_HOST);
            UserName = Part(url.get(), CURLUPART_USER);
            Password = Part(url.get(), CURLUPART_PASSWORD);
            if (HasWrittenPath(Url, scheme.size())) {
                UrlPath = Part(url.get(), CURLUPART_PATH);
            }
            const std::string query = Part(url.get(), CURLUPART_QUERY);
            const std::string fragment = Part(url.get(), CURLUPART_FRAGMENT);
            ExtraInfo =
                (query.empty() ? "" : "?" + query) + (fragment.empty() ? "" : "#" + fragment);
            const std::string port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
            Port = port.empty() ? 0 : std::stoi(port);
        }
    }

    Directory = DirectoryOf(UrlPath);
    Domain = DomainOf(HostName);
    if (Valid && !LocalRoot.empty()) {
        LocalFileName = UrlPathToLocalFile(LocalRoot, HostName + Directory);
    }
    return Valid;
}

int LastCharPos(char Ch, const std::string& S) {
    const auto position = S.rfind(Ch);
    return position == std::string::npos ? 0 : static_cast<int>(position) + 1;
}

void ReplaceChar(char From, char To, std::string& S) {
    for (char& c : S) {
        if (c == From) {
            c = To;
        }
    }
}

std::string UrlPathToLocalFile(const std::string& Folder, const std::string& HostAndPath) {
    // Decoded paths may hold "." and ".." segments ("%2e%2e"): dropping them
    // keeps every file inside Folder.
    std::string t;
    std::size_t start = 0;
    for (;;) {
        const auto end = HostAndPath.find('/', start);
        const std::string segment = HostAndPath.substr(start, end - start);
        const bool last = end == std::string::npos;
        if (segment != "." && segment != "..") {
            t += segment;
            if (!last) {
                t += '/';
            }
        } else if (last && !t.empty() && t.back() != '/') {
            t += '/';
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    const int k = LastCharPos('/', t);
    if (k == 0) {
        t += "/index.html";
    } else if (static_cast<std::size_t>(k) == t.size()) {
        t += "index.html";
    }
    // The separator of the platform is "/" already, so no ReplaceChar here.
    if (Folder.empty() || Folder.back() == '/') {
        return Folder + t;
    }
    return Folder + "/" + t;
}

}  // namespace korvel::scanner
