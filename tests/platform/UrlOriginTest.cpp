#include <gtest/gtest.h>

#include <string>

#include "platform/UrlParts.h"

namespace korvel::platform {
namespace {

// Credentials bind to one server: the same origin whatever the case, the
// user information or a default port written out, and another for any
// other scheme, host or port.
TEST(UrlOrigin, NamesTheServerThatCredentialsBelongTo) {
    struct Case {
        const char* url;
        const char* origin;
    };
    for (const Case c : {
             Case{"http://Bob:Secret@Example.com/gallery/", "http://example.com:80"},
             Case{"http://example.com:80/x.jpg", "http://example.com:80"},
             Case{"HTTPS://example.com/a?b#c", "https://example.com:443"},
             Case{"https://example.com:8443", "https://example.com:8443"},
             Case{"http://[::1]:8080/p", "http://[::1]:8080"},
             Case{"http://[::1]/p", "http://[::1]:80"},
             Case{"ftp://files.example.com/a", "ftp://files.example.com"},
             Case{"example.com/no-scheme", ""},
             Case{"http:///no-host", ""},
         }) {
        EXPECT_EQ(UrlOrigin(c.url), c.origin) << c.url;
    }
}

}  // namespace
}  // namespace korvel::platform
