#pragma once

#include <string_view>

#include "scanner/LinkCollecting.h"

namespace korvel::scanner {

// How much of a page's markup is searched for links.
struct TExtractOptions {
    // Only the classic attributes: href, src, value (a path), base href and
    // popup calls. Off: also srcset, lazy-loading attributes, icons, social
    // pictures, background and CSS url() in style attributes and blocks.
    bool Classic = false;
    // Of each srcset only the largest candidate, by its w or x descriptor.
    bool LargestSrcsetOnly = false;
};

// Finds the link values of a page in one pass and hands each, cleaned by
// CleanLinkValue, to Sink with its kind (LinkKinds.h), in page order.
void ExtractHtmlLinks(std::string_view Html, const TExtractOptions& Options,
                      const TFoundValueSink& Sink);

// Finds the addresses in a style sheet (url() and @import), each with kind
// markCssUrl.
void ExtractCssLinks(std::string_view Css, const TFoundValueSink& Sink);

// True when Url names a style sheet: its path ends in ".css" in any case.
bool IsStyleSheetUrl(std::string_view Url);

}  // namespace korvel::scanner
