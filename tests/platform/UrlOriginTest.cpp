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

// The one rule of where credentials go: to their own origin, and to none
// when they have none.
TEST(UrlOrigin, CredentialsGoToTheirOwnServerOnly) {
    struct Case {
        const char* url;
        const char* owner;
        bool sent;
    };
    for (const Case c : {
             Case{"http://example.com/a.jpg", "http://example.com:80", true},
             Case{"http://EXAMPLE.com:80/b/c.jpg?x", "http://example.com:80", true},
             Case{"http://user:pw@example.com/a.jpg", "http://example.com:80", true},
             Case{"https://example.com/a.jpg", "http://example.com:80", false},
             Case{"http://example.com:8080/a.jpg", "http://example.com:80", false},
             Case{"http://example.com.evil.net/a.jpg", "http://example.com:80", false},
             Case{"http://evil.net/?http://example.com:80", "http://example.com:80", false},
             Case{"http://example.com/a.jpg", "", false},
             Case{"no-scheme/a.jpg", "", false},
         }) {
        EXPECT_EQ(CredentialsGoTo(c.url, c.owner), c.sent) << c.url << " " << c.owner;
    }
}

// A Location read against the address that gave it.
TEST(UrlOrigin, ResolvesAReferenceAgainstItsBase) {
    struct Case {
        const char* base;
        const char* reference;
        const char* resolved;
    };
    for (const Case c : {
             Case{"http://h/dir/a.jpg", "b.jpg", "http://h/dir/b.jpg"},
             Case{"http://h/dir/a.jpg", "../up/b.jpg", "http://h/up/b.jpg"},
             Case{"http://h/dir/a.jpg", "/root.jpg?v=1", "http://h/root.jpg?v=1"},
             Case{"http://h/dir/a.jpg", "?page=2", "http://h/dir/a.jpg?page=2"},
             // A last "./" or "../" keeps its slash before a query.
             Case{"http://h/dir/sub/a.jpg", "./?page=2", "http://h/dir/sub/?page=2"},
             Case{"http://h/dir/sub/a.jpg", "../?p=a b", "http://h/dir/?p=a%20b"},
             Case{"http://h/dir/a.jpg", "//cdn.example/x.jpg", "http://cdn.example/x.jpg"},
             Case{"http://h:8080/a.jpg", "https://secure.example/p.jpg",
                  "https://secure.example/p.jpg"},
             Case{"http://u:p@h/dir/a.jpg", "b.jpg", "http://u:p@h/dir/b.jpg"},
             Case{"http://u:p@h/a.jpg", "http://other/b.jpg", "http://other/b.jpg"},
             // As a browser sends them: a space and UTF-8 bytes escaped,
             // escapes left as they are.
             Case{"http://h/a.jpg", "/\xE7\x85\xA7 1.jpg", "http://h/%E7%85%A7%201.jpg"},
             Case{"http://h/a.jpg", "/%E7%85%A7.jpg", "http://h/%E7%85%A7.jpg"},
             Case{"http://h/a.jpg", "ftp://files/a.jpg", "ftp://files/a.jpg"},
             Case{"not a url", "b.jpg", ""},
         }) {
        EXPECT_EQ(ResolveUrl(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
    }
}

}  // namespace
}  // namespace korvel::platform
