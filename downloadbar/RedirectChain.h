#pragma once

#include <optional>
#include <set>
#include <string>

#include "downloadbar/HttpAddress.h"

namespace korvel::downloadbar {

// The redirects of one download: where each Location leads, and the end of
// the chain at its eleventh redirect or when it comes back to an address
// it has asked.
class RedirectChain {
public:
    static constexpr int kMaxRedirects = 10;

    // The address asked first.
    explicit RedirectChain(const HttpAddress& first);

    // The next address, from the Location of the answer of `from`; nothing,
    // with `error` saying why, when the chain must end there.
    std::optional<std::string> Next(const HttpAddress& from, const std::string& location,
                                    std::string& error);

private:
    std::set<std::string> visited_;
    int hops_ = 0;
};

// The address a target asks for, the port written out.
std::string AddressOf(const HttpAddress& target);

}  // namespace korvel::downloadbar
