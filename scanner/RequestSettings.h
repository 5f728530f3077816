#pragma once

#include <cstdint>
#include <string>

#include "platform/RequestContext.h"

#include "scanner/ScanTypes.h"

namespace korvel::scanner {

// The proxy types are the platform's proxy modes, value for value.
static_assert(static_cast<int>(TProxyType::PROXY_DIRECT) ==
                  static_cast<int>(platform::ProxyMode::Direct) &&
              static_cast<int>(TProxyType::PROXY_USEPROXY) ==
                  static_cast<int>(platform::ProxyMode::UseProxy) &&
              static_cast<int>(TProxyType::PROXY_DEFAULT) ==
                  static_cast<int>(platform::ProxyMode::Preconfigured));

// How a page fetch reaches the server: one record that the component hands
// whole to its scheduler, the scheduler to each fetch slot, and the slot to
// its fetch thread. The search's request context (agent, header lines,
// credentials, proxy, CA file, policy, share) and what belongs to page
// fetches alone. A new page fetch option is a member here and a line where
// THttpThread applies it (OpenSession or OpenRequest).
struct TRequestSettings {
    static constexpr const char* kDefaultAgent =
        "Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)";

    // The page fetch applies all of it; an empty agent is kDefaultAgent.
    // A proxy mode outside the three fails every fetch.
    platform::RequestContext Context = OwnContext();
    int TimeOut = 300;  // seconds allowed for one fetch
    // The longest page kept, in bytes: a page that announces or sends more
    // fails with that reason instead of filling the memory.
    static constexpr std::int64_t kDefaultMaxPageBytes = 32 * 1024 * 1024;
    std::int64_t MaxPageBytes = kDefaultMaxPageBytes;

    bool operator==(const TRequestSettings&) const = default;

    // The page fetch's own: kDefaultAgent, the system's proxy settings.
    static platform::RequestContext OwnContext() {
        platform::RequestContext context;
        context.agent = kDefaultAgent;
        return context;
    }
};

}  // namespace korvel::scanner
