/*
 * Runs libcurl's process-wide setup once through std::call_once; if it throws, the flag stays
 * unset and a later call tries again.
 */
#include "CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

namespace korvel::platform {

void EnsureCurlInitialized() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

}  // namespace korvel::platform
