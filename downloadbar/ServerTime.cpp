/*
 * Sets only the modification time of a path from an HTTP date, leaving the access time as it is.
 */
#include "downloadbar/ServerTime.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace korvel::downloadbar {

std::string GiveServerTime(const std::string& path, const std::string& httpDate) {
    // The three date forms of HTTP, read by libcurl.
    const time_t date = httpDate.empty() ? -1 : curl_getdate(httpDate.c_str(), nullptr);
    // An empty or unreadable date (-1) and the epoch itself are skipped without an error.
    if (date <= 0) {
        return "";
    }
    struct timespec times[2] = {};
    // UTIME_OMIT keeps the access time. AT_SYMLINK_NOFOLLOW sets a link's own time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = date;
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        return "cannot give \"" + path + "\" the server's time " + httpDate + ": " +
               std::strerror(errno);
    }
    return "";
}

}  // namespace korvel::downloadbar
