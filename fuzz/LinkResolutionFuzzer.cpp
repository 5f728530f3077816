// Link resolution and typing: the first line of the input is the page's
// address, the rest a value found on it. The value is resolved against the
// page, typed, cracked as the link handler does, and tried as the target of
// a meta refresh.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "scanner/CrackUrl.h"
#include "scanner/FileTypes.h"
#include "scanner/HtmlText.h"
#include "scanner/LinkResolution.h"
#include "scanner/PageHead.h"
#include "scanner/UrlEscapes.h"
#include "scanner/VisitedKeys.h"

namespace {

using namespace korvel::scanner;

void CheckClass(const TLinkClass& link) {
    KORVEL_FUZZ_CHECK(link.Scheme == AsciiLower(link.Scheme));
    KORVEL_FUZZ_CHECK(link.Type == AsciiLower(link.Type));
    KORVEL_FUZZ_CHECK(link.Type != "jpeg" && link.Type != "mpeg");
    if (link.Type != "0" && link.Type != "htm") {
        // jpg and mpg may stand for jpeg and mpeg, which the table holds.
        KORVEL_FUZZ_CHECK(FindFileType(link.Type, 1, FileTypeCount) != -1 || link.Type == "jpg" ||
                          link.Type == "mpg");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string pageUrl = newline == std::string::npos ? "" : input.substr(0, newline);
    const std::string value = newline == std::string::npos ? input : input.substr(newline + 1);

    TCrackUrl page;
    if (!page.Crack(pageUrl, "")) {
        page.Crack("http://www.example.com/dir/page.html", "");
    }

    const TResolvedLink resolved = ResolveLink(page, value);
    KORVEL_FUZZ_CHECK(resolved.PresetType == "0" || resolved.PresetType == "mail");
    if (resolved.PresetType == "0" && !resolved.Url.empty()) {
        const std::size_t hash = resolved.Url.find('#');
        KORVEL_FUZZ_CHECK(hash == std::string::npos || hash == 0);
        const std::string upper = AsciiUpper(value);
        if (upper.rfind("HTTP:", 0) != 0 && upper.rfind("HTTPS:", 0) != 0) {
            KORVEL_FUZZ_CHECK(resolved.Url.size() <= MaxResolvedUrlLength);
        }
        // Escapes have one spelling; a saved key made again is the same key.
        KORVEL_FUZZ_CHECK(NormalizeUrlEscapes(resolved.Url) == resolved.Url);
        KORVEL_FUZZ_CHECK(RefreshedVisitedKey(VisitedKey(value)) == VisitedKey(value));
        const TLinkClass link = ClassifyLink(resolved.Url);
        CheckClass(link);
        if (link.Type != "0") {
            TCrackUrl scratch;
            scratch.Crack(resolved.Url, "/cache");
        }
    }
    CheckClass(ClassifyLink(value));

    THeadTag refresh;
    refresh.TagType = "META";
    refresh.Slots[0] = {"HTTP-EQUIV", "refresh"};
    refresh.Slots[1] = {"CONTENT", value};
    refresh.Complete = true;
    MetaRefreshTarget(refresh, page);
    return 0;
}
