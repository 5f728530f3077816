#pragma once

#include <functional>
#include <string>

#include "platform/RequestContext.h"

namespace korvel::scanner::render {

// What a page gives once the search's browser has rendered it.
struct RenderedPage {
    // True when `body` is the rendered page; false when the page stays as it
    // was fetched (the browser could not render it).
    bool rendered = false;
    // The rendered document's markup, followed by an img element for every
    // picture the page asked for while it loaded (its network requests for
    // images, each img's current source, the computed background pictures
    // of its elements), so that the page's link reading finds them all.
    std::string body;
    // A line for the error report when something went wrong (the page did
    // not settle within its time, the browser crashed); empty when not.
    std::string note;
};

// Renders the page at `url`, whose fetched answer is `body` (of type
// `contentType`): the browser is served that answer instead of fetching the
// page again, scrolls the page to its end in steps until its network and
// its short timers are quiet or the page's time ends, then gives what the
// page shows. Blocking; `cancelled` is asked often and ends the render.
RenderedPage RenderPage(const platform::RequestContext& context, const std::string& url,
                        const std::string& body, const std::string& contentType,
                        const std::function<bool()>& cancelled);

// True for an answer that the browser renders (an HTML page).
bool IsRenderable(const std::string& contentType);

}  // namespace korvel::scanner::render
