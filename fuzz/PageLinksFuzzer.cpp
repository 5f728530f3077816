// Page text through the link finder: normalising, marking, repairing the
// area markers and collecting the values, as a received page goes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "scanner/HtmlText.h"
#include "scanner/LinkCollecting.h"
#include "scanner/LinkMarking.h"

namespace {

using namespace korvel::scanner;

bool IsMarker(char c) {
    switch (c) {
        case markHref:
        case markValue:
        case markSrc:
        case markBaseHref:
        case markAreaOpen:
        case markAreaClose:
            return true;
        default:
            return false;
    }
}

void CheckNormalised(std::string_view page, const std::string& text, bool stripQuotes) {
    KORVEL_FUZZ_CHECK(text.size() <= page.size());
    for (const char c : text) {
        KORVEL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
        if (stripQuotes) {
            KORVEL_FUZZ_CHECK(c != '"' && c != '\'' && c != ',');
        }
    }
}

// Markers replace characters one for one, and only markers are written.
void CheckMarked(const std::string& before, const std::string& after, bool marked) {
    KORVEL_FUZZ_CHECK(before.size() == after.size());
    bool changed = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            KORVEL_FUZZ_CHECK(IsMarker(after[i]));
            changed = true;
        }
    }
    KORVEL_FUZZ_CHECK(changed == marked);
}

// After the repair two area openings always have a close between them.
void CheckRepaired(const std::string& text) {
    bool open = false;
    for (const char c : text) {
        if (c == markAreaOpen) {
            KORVEL_FUZZ_CHECK(!open);
            open = true;
        } else if (c == markAreaClose) {
            open = false;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);

    // The head scan's form of the text: line feeds become spaces, quotes stay.
    CheckNormalised(page, NormalizeHtmlText(page, false, true), false);

    std::string text = NormalizeHtmlText(page, true, false);
    CheckNormalised(page, text, true);
    const std::string unmarked = text;
    const bool marked = MarkLinkPatterns(text);
    CheckMarked(unmarked, text, marked);
    if (!marked) {
        return 0;
    }
    RepairAreaMarkers(text);
    KORVEL_FUZZ_CHECK(text.size() == unmarked.size());
    CheckRepaired(text);

    CollectMarkedValues(text, [&](const std::string& value, int kind) {
        KORVEL_FUZZ_CHECK(kind >= markHref && kind <= markBaseHref);
        KORVEL_FUZZ_CHECK(!value.empty() && value.size() < text.size());
        KORVEL_FUZZ_CHECK(value.find_first_of(" <>") == std::string::npos);
        KORVEL_FUZZ_CHECK(IsPlainLinkValue(value));
        for (const char c : value) {
            KORVEL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
        }
        if (kind == markValue) {
            KORVEL_FUZZ_CHECK(IsPathValue(value));
        }
        return true;
    });
    return 0;
}
