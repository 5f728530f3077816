#include <cstdio>

#include "cli/Commands.h"

namespace korvel::cli {

CommandRunner AddScanCommand(CLI::App& app) {
    app.add_subcommand("scan", "Crawl a site from URL and list its pictures");
    return [] {
        std::fprintf(stderr, "korvel-cli: scan is not available yet\n");
        return 2;
    };
}

}  // namespace korvel::cli
