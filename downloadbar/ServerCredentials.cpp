/*
 * Chooses the credentials a request may carry, and scans WWW-Authenticate values for the Basic
 * scheme. Both work only from their arguments.
 */
#include "downloadbar/ServerCredentials.h"

#include "platform/AsciiText.h"
#include "platform/UrlParts.h"

namespace korvel::downloadbar {

std::optional<ServerCredentials> CredentialsFor(const HttpAddress& target,
                                                const platform::RequestContext& context) {
    // User information written in the address itself wins over anything in the context.
    if (target.hasUserInfo) {
        return ServerCredentials{target.user, target.password};
    }
    // The server as the request reaches it: the port the bar connects to.
    const std::string server = (target.tls ? "https://" : "http://") + target.authority + "/";
    // An empty context user name means there are no context credentials. Otherwise
    // platform::CredentialsGoTo decides whether this server matches credentialsOrigin.
    if (context.userName.empty() || !platform::CredentialsGoTo(server, context.credentialsOrigin)) {
        return std::nullopt;
    }
    return ServerCredentials{context.userName, context.password};
}

bool OffersBasic(const std::vector<std::string>& challenges) {
    for (const std::string& value : challenges) {
        // Several challenges may share one line, separated by commas.
        std::size_t start = 0;
        while (start < value.size()) {
            const std::string_view rest =
                platform::TrimBlanks(std::string_view(value).substr(start));
            // The name must end at the piece's end, a space or a comma, so "Basically" is not
            // taken. In "Bearer x, Basic realm=y" the second piece matches.
            if (platform::AsciiStartsWithFolded(rest, "basic") &&
                (rest.size() == 5 || rest[5] == ' ' || rest[5] == ',')) {
                return true;
            }
            const std::size_t comma = value.find(',', start);
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return false;
}

}  // namespace korvel::downloadbar
