#include "downloadbar/RedirectChain.h"

#include "downloadbar/RedirectTarget.h"

namespace korvel::downloadbar {

std::string AddressOf(const HttpAddress& target) {
    return (target.tls ? "https://" : "http://") + target.authority + "/" + target.path;
}

RedirectChain::RedirectChain(const HttpAddress& first) {
    visited_.insert(AddressOf(first));
}

std::optional<std::string> RedirectChain::Next(const HttpAddress& from, const std::string& location,
                                               std::string& error) {
    // A relative Location is resolved against the address that answered.
    auto next = ResolveRedirect(AddressOf(from), location, error);
    if (!next) {
        return std::nullopt;
    }
    if (++hops_ > kMaxRedirects) {
        error =
            "more than " + std::to_string(kMaxRedirects) + " redirects; the next leads to " + *next;
        return std::nullopt;
    }
    const auto target = ParseHttpAddress(*next, 80, error);
    if (!target) {
        return std::nullopt;
    }
    // Compared as asked, the port written out: "host" and "host:80" are one.
    if (!visited_.insert(AddressOf(*target)).second) {
        error = "the redirects go round in a loop, back to " + *next;
        return std::nullopt;
    }
    return next;
}

}  // namespace korvel::downloadbar
