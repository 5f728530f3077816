#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::platform {

// One cookie of a Netscape cookies.txt, the file that browsers export and
// that wget and curl read: seven fields separated by tabs (domain,
// subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry in Unix seconds or
// 0 for a session cookie, name, value); "#HttpOnly_" before the domain
// marks an HttpOnly cookie.
struct CookieRecord {
    std::string domain;  // without a leading "."
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    std::int64_t expires = 0;  // 0: until the end of the session
    std::string name;
    std::string value;
    bool httpOnly = false;

    bool operator==(const CookieRecord&) const = default;
};

// One line of the file. True with the cookie, or false with `blank` set for
// a comment or empty line, or false with `why` saying what is wrong.
bool ParseCookieLine(std::string_view line, CookieRecord& cookie, bool& blank, std::string& why);
// The cookie as a line of the file (no line end).
std::string CookieLine(const CookieRecord& cookie);

// Largest cookies file read: far above any browser's export, far below
// what would hold the search up or fill the memory.
constexpr std::uint64_t kMaxCookiesFileSize = 16 * 1024 * 1024;

// Reads every cookie of the file. False on the first bad line, with
// `error` naming the file and the line ("cookies.txt line 3: ..."), or
// when the file cannot be read, is not a regular file (a device, a FIFO, a
// folder) or is larger than kMaxCookiesFileSize; it never waits for a
// writer.
bool ReadCookiesFile(const std::string& path, std::vector<CookieRecord>& cookies,
                     std::string& error);
// Writes the cookies as a cookies.txt, readable by its owner only (mode
// 0600), through a temporary file made anew in the same folder that then
// replaces it. False with `error` naming the file.
bool WriteCookiesFile(const std::string& path, const std::vector<CookieRecord>& cookies,
                      std::string& error);

// The value of a Cookie header for a request to `url` ("a=1; b=2"), from
// the cookies that go there: the host matches the domain (or lies under it
// when subdomains are included), the path lies under the cookie's path, a
// secure cookie only over https, and none that has expired by `now`.
// Longer paths first. Empty when none goes there.
std::string CookieHeaderFor(const std::vector<CookieRecord>& cookies, std::string_view url,
                            std::time_t now);

}  // namespace korvel::platform
