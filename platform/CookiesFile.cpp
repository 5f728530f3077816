/*
 * Reads and writes cookies in the tab-separated cookies.txt form and picks the cookies a request
 * sends. ReadCookiesFile loads a size-limited regular file and passes each line to
 * ParseCookieLine, whose work CookieLine undoes. WriteCookiesFile writes CookieLine output to a
 * private temporary file and renames it into place. CookieHeaderFor filters records by expiry,
 * secure flag, domain and path, then orders them longest path first.
 */
#include "platform/CookiesFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::platform {

namespace {

// A line with this prefix is a cookie marked HttpOnly, not a comment.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Empty fields are kept: n tabs give n + 1 fields. Two tabs between a and b give the fields a,
// empty and b, and an empty line gives one empty field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Either letter case is accepted. On any other text the flag is left unchanged.
bool ReadFlag(std::string_view text, bool& flag) {
    if (AsciiEqualFolded(text, "TRUE")) {
        flag = true;
        return true;
    }
    if (AsciiEqualFolded(text, "FALSE")) {
        flag = false;
        return true;
    }
    return false;
}

// Whether a URL is https, its host (lower case, no port or user) and its
// path ("/" when it has none), as the cookie rules match them.
struct CookieTarget {
    bool https = false;
    std::string host;
    std::string path;
};

CookieTarget TargetOf(std::string_view url) {
    UrlParts parts = SplitUrl(url);
    return {parts.scheme == "https", std::move(parts.host),
            parts.path.empty() ? "/" : std::move(parts.path)};
}

// The cookie's domain is folded, while the host is used as given. With subdomains on,
// "example.org" matches "a.example.org" but not "badexample.org", because there the byte before
// the suffix is not a dot.
bool DomainMatches(const CookieRecord& cookie, const std::string& host) {
    const std::string domain = AsciiLowerCase(cookie.domain);
    if (host == domain) {
        return true;
    }
    return cookie.includeSubdomains && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

// The cookie path must be a prefix of the request path that ends on a segment boundary: "/docs"
// matches "/docs" and "/docs/a" but not "/docsx". cookiePath must not be empty, because its last
// byte is read whenever the sizes differ.
bool PathMatches(const std::string& cookiePath, const std::string& path) {
    if (path.compare(0, cookiePath.size(), cookiePath) != 0) {
        return false;
    }
    return path.size() == cookiePath.size() || cookiePath.back() == '/' ||
           path[cookiePath.size()] == '/';
}

// "<what> "<path>": <the system's reason>", from errno.
std::string SystemError(const std::string& what, const std::string& path) {
    // errno is read here, so this call must follow the failing call directly, with nothing in
    // between that may set errno.
    return what + " \"" + path + "\": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        // A write interrupted by a signal is retried, and a short write goes on from where it
        // stopped. A return of 0 counts as failure, so the loop cannot spin on it.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The text of the file, under the rules of every file the user names: a
// regular file (not a device, a FIFO or a folder) of at most
// kMaxCookiesFileSize bytes. O_NONBLOCK: opening a FIFO must not wait for
// a writer.
bool LoadCookiesText(const std::string& path, std::string& text, std::string& error) {
    // O_NOCTTY keeps a terminal named here from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = SystemError("cannot read the cookies file", path);
        return false;
    }
    const std::string tooLarge = "the cookies file \"" + path + "\" is larger than " +
                                 std::to_string(kMaxCookiesFileSize / (1024 * 1024)) + " MiB";
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = SystemError("cannot read the cookies file", path);
    } else if (!S_ISREG(status.st_mode)) {
        error = "the cookies file \"" + path + "\" is not a regular file";
    } else if (static_cast<std::uint64_t>(status.st_size) > kMaxCookiesFileSize) {
        error = tooLarge;
    }
    // A file that grows past the limit while it is read is refused as well.
    char buffer[16384];
    // Any error set above skips this loop, so only a regular file within the size limit is read.
    while (error.empty()) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = SystemError("cannot read the cookies file", path);
        } else if (count == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(count) > kMaxCookiesFileSize) {
            error = tooLarge;
        } else {
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    // The descriptor is closed on every path. When false is returned, text may hold part of the
    // file.
    return error.empty();
}

}  // namespace

bool ParseCookieLine(std::string_view line, CookieRecord& cookie, bool& blank, std::string& why) {
    blank = false;
    // Trailing CR and LF bytes are removed, so files with CRLF line ends parse too.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    // The record is reset first, so no field from an earlier line survives a refused one.
    cookie = CookieRecord{};
    // The HttpOnly prefix is tested before the comment rule, because it also begins with #.
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') {
        blank = true;
        return false;
    }
    const auto fields = SplitTabs(line);
    // Some exporters leave out the tab before an empty value.
    if (fields.size() != 7 && fields.size() != 6) {
        why =
            "expected 7 fields separated by tabs (domain, subdomains, path, secure, expiry, "
            "name, value), found " +
            std::to_string(fields.size());
        return false;
    }
    std::string_view domain = fields[0];
    // One leading dot is dropped. Whether subdomains match comes from the second field alone.
    if (!domain.empty() && domain.front() == '.') {
        domain.remove_prefix(1);
    }
    if (domain.empty()) {
        why = "the domain is empty";
        return false;
    }
    cookie.domain = std::string(domain);
    if (!ReadFlag(fields[1], cookie.includeSubdomains)) {
        why = "the subdomains field is \"" + std::string(fields[1]) + "\", not TRUE or FALSE";
        return false;
    }
    if (fields[2].empty() || fields[2].front() != '/') {
        why = "the path \"" + std::string(fields[2]) + "\" does not begin with /";
        return false;
    }
    cookie.path = std::string(fields[2]);
    if (!ReadFlag(fields[3], cookie.secure)) {
        why = "the secure field is \"" + std::string(fields[3]) + "\", not TRUE or FALSE";
        return false;
    }
    const std::string_view expires = fields[4];
    // Allowing at most 18 digits keeps the value below 10^18, within long long, so stoll cannot
    // overflow. A sign or a blank is refused.
    if (expires.empty() || expires.size() > 18 ||
        expires.find_first_not_of("0123456789") != std::string_view::npos) {
        why = "the expiry \"" + std::string(expires) + "\" is not a number of seconds";
        return false;
    }
    cookie.expires = std::stoll(std::string(expires));
    if (fields[5].empty()) {
        why = "the cookie has no name";
        return false;
    }
    cookie.name = std::string(fields[5]);
    cookie.value = fields.size() == 7 ? std::string(fields[6]) : std::string();
    return true;
}

// A leading dot is written only when subdomains match. ParseCookieLine drops that dot again, so
// the domain reads back unchanged.
std::string CookieLine(const CookieRecord& cookie) {
    return std::string(cookie.httpOnly ? kHttpOnlyPrefix : "") +
           (cookie.includeSubdomains ? "." : "") + cookie.domain + "\t" +
           (cookie.includeSubdomains ? "TRUE" : "FALSE") + "\t" + cookie.path + "\t" +
           (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" +
           cookie.name + "\t" + cookie.value;
}

// cookies is cleared only after the file loads. A bad line stops the read, leaving the cookies of
// the earlier lines in the vector.
bool ReadCookiesFile(const std::string& path, std::vector<CookieRecord>& cookies,
                     std::string& error) {
    std::string text;
    if (!LoadCookiesText(path, text, error)) {
        return false;
    }
    cookies.clear();
    std::string_view rest(text);
    // number counts every line, blank and comment lines included, so an error names the line as it
    // appears in the file.
    for (int number = 1; !rest.empty(); ++number) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline is still read.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        CookieRecord cookie;
        bool blank = false;
        std::string why;
        if (ParseCookieLine(line, cookie, blank, why)) {
            cookies.push_back(std::move(cookie));
        } else if (!blank) {
            error = "the cookies file \"" + path + "\" line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool WriteCookiesFile(const std::string& path, const std::vector<CookieRecord>& cookies,
                      std::string& error) {
    // The two header lines begin with # and the third line is empty, so ParseCookieLine passes
    // over all three as blank.
    std::string text =
        "# Netscape HTTP Cookie File\n"
        "# Written by Korvel; read by browsers' import, wget and curl.\n\n";
    for (const CookieRecord& cookie : cookies) {
        text += CookieLine(cookie) + "\n";
    }
    // A name of its own, made here (mode 0600, never an existing file or a
    // link planted there), then renamed over the file: the cookies are the
    // user's logins, and a reader never sees half a file.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("cannot write the cookies file", path);
        return false;
    }
    if (!WriteAll(fd, text)) {
        error = SystemError("cannot write the cookies file", path);
    }
    // Only the first error is kept. A failed close can still mean the text did not reach the file.
    if (::close(fd) != 0 && error.empty()) {
        error = SystemError("cannot write the cookies file", path);
    }
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError("cannot write the cookies file", path);
    }
    // On failure the temporary file is removed, and any file already at path stays as it was.
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string CookieHeaderFor(const std::vector<CookieRecord>& cookies, std::string_view url,
                            std::time_t now) {
    const CookieTarget parts = TargetOf(url);
    std::vector<const CookieRecord*> going;
    for (const CookieRecord& cookie : cookies) {
        // An expiry of 0 marks a session cookie, which never expires here. Secure cookies go only
        // to https.
        const bool expired = cookie.expires != 0 && cookie.expires <= now;
        if (!expired && (!cookie.secure || parts.https) && DomainMatches(cookie, parts.host) &&
            PathMatches(cookie.path, parts.path)) {
            going.push_back(&cookie);
        }
    }
    // Longer paths come first. The sort is stable, so cookies whose paths have equal length keep
    // their input order. For example, a=1 on "/" and b=2 on "/docs" give "b=2; a=1".
    std::stable_sort(going.begin(), going.end(),
                     [](const auto* a, const auto* b) { return a->path.size() > b->path.size(); });
    std::string header;
    for (const CookieRecord* cookie : going) {
        header += (header.empty() ? "" : "; ") + cookie->name + "=" + cookie->value;
    }
    return header;
}

}  // namespace korvel::platform
