#include "core/jobs/JobSecrets.h"

#include <algorithm>

#include "platform/UrlParts.h"
#include "scanner/UrlMasking.h"

namespace korvel::core {

namespace {

constexpr const char* kMask = "***";

// The user information of `url` ("user:password"), "" when it has none.
std::string UserInfo(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return "";
    }
    const auto start = scheme + 3;
    const auto end = std::min(url.find_first_of("/?#", start), url.size());
    const auto at = url.rfind('@', end);
    if (at == std::string::npos || at < start) {
        return "";
    }
    return url.substr(start, at - start);
}

}  // namespace

void MaskLinkPasswords(Job& job) {
    for (auto& row : job.rows) {
        row.url = scanner::MaskUrlPasswords(row.url);
        row.reason = scanner::MaskUrlPasswords(row.reason);  // a reason may name the link
    }
    for (auto& visited : job.visited) {
        visited.url = scanner::MaskUrlPasswords(visited.url);
    }
    for (auto& queued : job.queued) {
        queued.url = scanner::MaskUrlPasswords(queued.url);
        queued.referer = scanner::MaskUrlPasswords(queued.referer);
    }
}

std::string WithStartPassword(const std::string& url, const std::string& startUrl) {
    const std::string info = UserInfo(url);
    const auto colon = info.find(':');
    if (colon == std::string::npos || info.substr(colon + 1) != kMask) {
        return url;
    }
    const std::string startInfo = UserInfo(startUrl);
    const auto startColon = startInfo.find(':');
    if (startColon == std::string::npos ||
        startInfo.substr(0, startColon) != info.substr(0, colon) ||
        platform::UrlOrigin(url) != platform::UrlOrigin(startUrl)) {
        return url;
    }
    std::string restored = url;
    const auto at = url.find(info);
    restored.replace(at + colon + 1, std::string(kMask).size(), startInfo.substr(startColon + 1));
    return restored;
}

}  // namespace korvel::core
