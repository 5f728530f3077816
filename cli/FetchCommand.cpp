#include <cstdio>

#include "cli/Commands.h"

namespace korvel::cli {

CommandRunner AddFetchCommand(CLI::App& app) {
    app.add_subcommand("fetch", "Download one file, resuming a partial LOCALFILE");
    return [] {
        std::fprintf(stderr, "korvel-cli: fetch is not available yet\n");
        return 2;
    };
}

}  // namespace korvel::cli
