#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"korvel-cli: find the pictures of a web site and download them in bulk",
                 "korvel-cli"};
    app.set_version_flag("--version", "korvel-cli " KORVEL_VERSION);
    app.require_subcommand(1);
    app.add_subcommand("scan", "Crawl a site and list its pictures");
    app.add_subcommand("fetch", "Download one file");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    std::fprintf(stderr, "korvel-cli: not built yet\n");
    return 2;
}
