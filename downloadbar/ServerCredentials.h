#pragma once

#include <optional>
#include <string>
#include <vector>

#include "downloadbar/HttpAddress.h"
#include "platform/RequestContext.h"

namespace korvel::downloadbar {

struct ServerCredentials {
    std::string user;
    std::string password;
};

// The user name and password that may go to the server of `target`: the
// address's own, else the context's when the server is the one they were
// given for (its credentialsOrigin); none for any other server.
std::optional<ServerCredentials> CredentialsFor(const HttpAddress& target,
                                                const platform::RequestContext& context);

// True when one of the WWW-Authenticate values offers the Basic scheme.
bool OffersBasic(const std::vector<std::string>& challenges);

}  // namespace korvel::downloadbar
