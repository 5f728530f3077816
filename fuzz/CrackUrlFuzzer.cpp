// TCrackUrl::Crack on any text, with and without a local root folder.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "scanner/CrackUrl.h"

namespace {

using korvel::scanner::TCrackUrl;

constexpr const char* kRoot = "/save/root";

bool SameFields(const TCrackUrl& a, const TCrackUrl& b) {
    return a.ExtraInfo == b.ExtraInfo && a.HostName == b.HostName && a.Password == b.Password &&
           a.Port == b.Port && a.Scheme == b.Scheme && a.Url == b.Url &&
           a.LocalFileName == b.LocalFileName && a.UrlPath == b.UrlPath &&
           a.Directory == b.Directory && a.UserName == b.UserName && a.Domain == b.Domain &&
           a.Valid == b.Valid;
}

// The page's local file stays under the root: no "." or ".." segment, no
// NUL that would cut the path short.
void CheckLocalFile(const TCrackUrl& url) {
    const std::string& file = url.LocalFileName;
    KORVEL_FUZZ_CHECK(file.rfind(std::string(kRoot) + "/", 0) == 0);
    KORVEL_FUZZ_CHECK(file.size() >= 10 && file.compare(file.size() - 10, 10, "index.html") == 0);
    KORVEL_FUZZ_CHECK(file.find('\0') == std::string::npos);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = file.find('/', start);
        const std::string segment = file.substr(start, end - start);
        KORVEL_FUZZ_CHECK(segment != "." && segment != "..");
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    TCrackUrl url;
    const bool valid = url.Crack(text, kRoot);
    KORVEL_FUZZ_CHECK(valid == url.Valid);
    KORVEL_FUZZ_CHECK(url.GetUrl() == text);
    KORVEL_FUZZ_CHECK(!url.Directory.empty() && url.Directory.front() == '/' &&
                      url.Directory.back() == '/');
    if (valid) {
        KORVEL_FUZZ_CHECK(!url.Scheme.empty() && url.Scheme.size() <= 20);
        KORVEL_FUZZ_CHECK(url.Port >= 0 && url.Port <= 65535);
        KORVEL_FUZZ_CHECK(url.ExtraInfo.empty() || url.ExtraInfo.front() == '?' ||
                          url.ExtraInfo.front() == '#');
        KORVEL_FUZZ_CHECK(url.UrlPath.empty() || url.UrlPath.front() == '/');
        CheckLocalFile(url);
    } else {
        KORVEL_FUZZ_CHECK(url.LocalFileName.empty());
    }

    // A reused record holds nothing of the URL cracked before.
    TCrackUrl reused;
    reused.Crack("http://user:secret@www.example.com:8080/a/b/page.html?q=1#top", kRoot);
    reused.Crack(text, kRoot);
    KORVEL_FUZZ_CHECK(SameFields(reused, url));

    TCrackUrl rootless;
    rootless.Crack(text, "");
    KORVEL_FUZZ_CHECK(rootless.LocalFileName.empty());
    return 0;
}
