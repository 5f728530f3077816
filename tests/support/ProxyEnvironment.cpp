/*
 * Clears the proxy variables on construction, remembering those that were set, and on destruction
 * removes whatever the test set before putting the remembered values back.
 */
#include "tests/support/ProxyEnvironment.h"

#include <cstdlib>

namespace korvel::test {

namespace {

constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

}  // namespace

ProxyEnvironment::ProxyEnvironment() {
    for (const char* name : kNames) {
        if (const char* value = std::getenv(name)) {
            saved_[name] = value;
        }
        ::unsetenv(name);
    }
}

// Unsetting first drops any variable that Set added but that was absent before the test.
ProxyEnvironment::~ProxyEnvironment() {
    for (const char* name : kNames) {
        ::unsetenv(name);
    }
    for (const auto& [name, value] : saved_) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

void ProxyEnvironment::Set(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

}  // namespace korvel::test
