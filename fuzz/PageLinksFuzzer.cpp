// Page text through the link finder, in both the classic and the modern
// form, through the style-sheet reader, as a received page goes, and read
// as a GBK page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "scanner/HtmlText.h"
#include "scanner/LinkExtraction.h"
#include "scanner/LinkKinds.h"
#include "scanner/PageEncoding.h"

namespace {

using namespace korvel::scanner;

void CheckNormalised(std::string_view page, const std::string& text) {
    KORVEL_FUZZ_CHECK(text.size() <= page.size());
    for (const char c : text) {
        KORVEL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
    }
}

// Every value handed on is a cleaned, non-empty link without line breaks,
// tabs, spaces or angle brackets (they go escaped), of a known kind.
bool CheckValue(const std::string& value, int kind, bool classic) {
    KORVEL_FUZZ_CHECK(kind >= markHref && kind <= markPictureSrc);
    KORVEL_FUZZ_CHECK(!classic || kind <= markBaseHref || kind == markPictureSrc);
    KORVEL_FUZZ_CHECK(!value.empty());
    KORVEL_FUZZ_CHECK(value.find_first_of(" <>\t\r\n") == std::string::npos);
    KORVEL_FUZZ_CHECK(!IsScriptExpression(value));
    if (kind == markValue) {
        KORVEL_FUZZ_CHECK(IsPathValue(value));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);

    // The head scan's form of the text: line feeds become spaces, quotes stay.
    CheckNormalised(page, NormalizeHtmlText(page, false, true));

    for (const bool classic : {true, false}) {
        ExtractHtmlLinks(page, {classic, !classic}, [&](const std::string& value, int kind) {
            return CheckValue(value, kind, classic);
        });
    }
    ExtractCssLinks(page, [&](const std::string& value, int kind) {
        KORVEL_FUZZ_CHECK(kind == markCssUrl);
        return CheckValue(value, kind, false);
    });

    // The same bytes as a GBK page: read in UTF-8, its values' queries sent
    // back escaped, so that no byte above ASCII is left in a query.
    const TPageEncoding gbk("gbk");
    const std::string converted = gbk.ToUtf8(page);
    ExtractHtmlLinks(converted, {}, [&](const std::string& value, int kind) {
        const std::string sent = gbk.QueryInPageEncoding(value);
        const std::size_t query = sent.find('?');
        if (query != std::string::npos) {
            for (const char c : sent.substr(query, sent.find('#', query) - query)) {
                KORVEL_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
            }
        }
        return CheckValue(value, kind, false);
    });
    return 0;
}
