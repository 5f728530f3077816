// Response heads, line by line: the download bar's reader of status,
// Content-Length, Content-Range, Transfer-Encoding and Set-Cookie (each
// value through the cookie parser), and the page fetch's head with its
// header look-ups. The input is cut into lines after each
// line feed, as the bar's byte reader hands them over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "downloadbar/HttpResponseHead.h"
#include "fuzz/FuzzCheck.h"
#include "platform/ResponseHead.h"
#include "platform/SetCookie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    korvel::downloadbar::HttpResponseHead barHead;
    korvel::platform::ResponseHead pageHead;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        const std::string_view line = text.substr(start, end - start);
        barHead.AddLine(line);
        pageHead.AddLine(std::string(line));
        start = end;
    }

    KORVEL_FUZZ_CHECK(barHead.Status() >= 0 && barHead.Status() <= 999);
    if (barHead.ContentLength()) {
        KORVEL_FUZZ_CHECK(*barHead.ContentLength() >= 0 && !barHead.LengthMalformed());
    }
    const auto& range = barHead.ContentRange();
    KORVEL_FUZZ_CHECK(!range.first || *range.first >= 0);
    KORVEL_FUZZ_CHECK(!range.total || *range.total >= 0);
    KORVEL_FUZZ_CHECK(barHead.HasContentRange() || (!range.first && !range.total));

    for (const std::string& value : barHead.SetCookies()) {
        const auto cookie =
            korvel::platform::ParseSetCookie(value, "http://img.example.com/a/b.jpg", 1700000000);
        // A cookie is only ever kept for the answering host or a domain above it.
        KORVEL_FUZZ_CHECK(!cookie || cookie->domain == "img.example.com" ||
                          cookie->domain == "example.com");
        KORVEL_FUZZ_CHECK(!cookie || (!cookie->path.empty() && cookie->path.front() == '/'));
    }

    KORVEL_FUZZ_CHECK(pageHead.StatusCode() >= 0 && pageHead.StatusCode() <= 999);
    const auto length = pageHead.ContentLength();
    KORVEL_FUZZ_CHECK(!length || *length >= 0);
    for (const char* name : {"Content-Type", "Location", "content-length", "Set-Cookie"}) {
        if (const auto value = pageHead.Header(name)) {
            KORVEL_FUZZ_CHECK(value->size() <= pageHead.Raw().size());
        }
    }
    return 0;
}
