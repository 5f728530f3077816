#include <CLI/CLI.hpp>

#include "cli/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Find the pictures of a web site and download them in bulk.", "korvel-cli"};
    app.set_version_flag("--version", "korvel-cli " KORVEL_VERSION);
    app.require_subcommand(1, 1);
    auto scan = korvel::cli::AddScanCommand(app);
    auto fetch = korvel::cli::AddFetchCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    if (app.got_subcommand("scan")) {
        return scan();
    }
    return fetch();
}
