#include "app/core/SizeRequest.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/TlsConfig.h"

namespace korvel::core {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

SizeRequest::SizeRequest(std::chrono::milliseconds timeout) : timeout_(timeout) {
    InitCurlOnce();
    curl_ = curl_easy_init();
    headers_ = curl_slist_append(nullptr, "Accept: text/html, */*");
}

SizeRequest::~SizeRequest() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

std::string SizeRequest::SizeText(const std::string& url) {
    auto* curl = static_cast<CURL*>(curl_);
    lastError_.clear();
    if (curl == nullptr) {
        lastError_ = "the HTTP client could not be created";
        return "0";
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers_));
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // in-memory cookies for this handle
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    const std::string caFile = platform::CaFile();
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        lastError_ = url + ": " + curl_easy_strerror(result);
        return "0";
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        lastError_ = url + ": HTTP status " + std::to_string(status);
        return "0";
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
        return "-1";
    }
    return std::to_string(length);
}

}  // namespace korvel::core
