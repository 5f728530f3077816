/*
 * Prepares an address for JSON output: it %-escapes bytes outside valid UTF-8 and then masks a
 * password written in the address.
 */
#include "cli/JsonText.h"

#include "core/engine/ScanEngine.h"
#include "core/engine/TextRules.h"

namespace korvel::cli {

std::string PrintableUrl(std::string_view Url) {
    std::string printable;
    printable.reserve(Url.size());
    for (std::size_t i = 0; i < Url.size();) {
        // A length of 0 means no valid UTF-8 sequence starts at i, so only that single byte is
        // escaped and the scan resumes at the next byte.
        const std::size_t length = core::Utf8SequenceLength(Url, i);
        if (length == 0) {
            core::AppendPercentEscape(printable, static_cast<unsigned char>(Url[i]));
            ++i;
        } else {
            printable.append(Url.substr(i, length));
            i += length;
        }
    }
    // Masking runs on the escaped text, after every byte has been made printable.
    return core::MaskUrlPasswords(printable);
}

}  // namespace korvel::cli
