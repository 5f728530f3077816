#include "cli/ConfigFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/TableOption.h"
#include "core/settings/AppFolders.h"
#include "core/settings/CrawlSettings.h"
#include "core/settings/IntegerText.h"
#include "core/settings/SettingsFile.h"

namespace korvel::cli {

namespace {

void Warn(const std::string& path, const char* key, const std::string& text,
          const std::string& problem) {
    std::fprintf(stderr, "korvel-cli scan: warning: %s: %s=%s is left out: %s\n", path.c_str(), key,
                 text.c_str(), problem.c_str());
}

}  // namespace

std::string ConfigFilePath(const std::string& file, bool none) {
    if (none) {
        return "";
    }
    if (!file.empty()) {
        return file;
    }
    // As the window's: an installed copy (in a bin/ folder) uses the
    // per-user folder even when root may write to bin/; a copy elsewhere
    // keeps it beside itself when it may write there.
    const std::string executableFolder = core::ExecutableFolder();
    const bool installed =
        std::filesystem::path(executableFolder).parent_path().filename() == "bin";
    return core::SettingsFolder(installed ? "" : executableFolder) + core::SettingsFile::kFileName;
}

std::string ApplyConfigFile(const CLI::App& command, const std::string& path) {
    if (path.empty()) {
        return "";
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // The window's file is made by its first start; --config names one
        // that must be there (the option's own check says so first).
        return "";
    }
    if (std::ifstream probe(path); !probe) {
        return "cannot read the settings file " + path + " (" + std::strerror(errno) + ")";
    }
    const core::SettingsFile settings = core::SettingsFile::OfFile(path);
    for (const KeyedOption& keyed : KeyedOptionsOf(command)) {
        if (keyed.option->count() != 0) {
            continue;  // given on the command line
        }
        const core::OptionRow& row = *keyed.row;
        const std::string text = settings.ReadString(core::Settings::kSection, row.key, "");
        const std::string trimmed(core::TrimBlanks(text));
        if (trimmed.empty()) {
            continue;
        }
        // Header lines are kept in one value, separated by tabs.
        const std::vector<std::string> values = row.kind == core::OptionKind::headerLine
                                                    ? core::SplitHeaders(text)
                                                    : std::vector<std::string>{trimmed};
        for (const std::string& value : values) {
            const core::ParsedOption parsed = core::ParseOption(row, value);
            if (parsed.value) {
                keyed.take(*parsed.value);
            } else {
                Warn(path, row.key, value, parsed.error);
            }
        }
    }
    return "";
}

}  // namespace korvel::cli
