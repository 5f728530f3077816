/*
 * Resolves a Location with libcurl's URL API. The base goes into a handle and the reference is set
 * on top of it, then the scheme is checked. User, password, options and fragment are cleared
 * before the whole address is read back. Each string libcurl hands out is freed with curl_free.
 */
#include "downloadbar/RedirectTarget.h"

#include <curl/curl.h>

#include <memory>

#include "platform/AsciiText.h"

namespace korvel::downloadbar {

namespace {

// Lets unique_ptr release the CURLU handle with curl_url_cleanup on every return path.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

bool IsFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> ResolveRedirect(const std::string& base, const std::string& location,
                                           std::string& error) {
    const std::string reference(platform::TrimBlanks(location));
    const std::string quoted = "\"" + reference + "\"";
    if (reference.empty()) {
        error = "the redirect names no address";
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
        error = "the address \"" + base + "\" cannot be taken apart";
        return std::nullopt;
    }
    // Set on a handle that holds the base, a relative reference is resolved against it.
    constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
    // CURLU_NON_SUPPORT_SCHEME lets a reference with any scheme parse, so the check below can name
    // it in the error. CURLU_ALLOW_SPACE accepts spaces in the reference.
    if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), kFlags) != CURLUE_OK) {
        error = "the redirect leads to " + quoted + ", which is no usable address";
        return std::nullopt;
    }
    char* scheme = nullptr;
    std::string schemeText;
    // A scheme that cannot be read leaves schemeText empty, and the check below refuses it.
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        schemeText = platform::AsciiLowerCase(scheme);
        curl_free(scheme);
    }
    if (schemeText != "http" && schemeText != "https") {
        error = "the redirect leads to " + quoted + ", which is no http or https address";
        return std::nullopt;
    }
    // Setting a part to nullptr removes it; the results are not checked.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) {
        error = "the redirect leads to " + quoted + ", which is no usable address";
        return std::nullopt;
    }
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

}  // namespace korvel::downloadbar
