#pragma once

#include <cstddef>
#include <string>

#include "core/settings/Settings.h"
#include "platform/MessageHook.h"

namespace korvel::core {

// The settings in "Config.ini", an INI file in the given folder. Nothing is
// cached: every read loads the file and every write goes to it at once.
// Section and key names match without regard to ASCII case; a value reads
// as at most 2047 characters; of duplicate keys the last one counts.
//
// Only a regular file of at most 1 MiB is read: anything else (a FIFO, a
// device, a huge file) is reported once through the message hook and reads
// as no file, so the program starts with its defaults.
//
// A write changes only the line of the key it sets (or adds one): other
// lines, comments, duplicate keys and bytes the reader skips stay as they
// were. (A file whose reading no line edit can follow, such as a lone "["
// that swallows the next line, is written whole from what is read.) The new text replaces the file
// atomically (a temporary file beside it, then a rename) with the file's own mode; a symbolic link
// is followed to the file it names and stays a link; a read-only or irregular file is refused with
// "Unable to write to ...".
class SettingsFile : public Settings {
public:
    static constexpr const char* kFileName = "Config.ini";
    static constexpr std::size_t kMaxValueLength = 2047;
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;

    explicit SettingsFile(const std::string& folder);
    // The settings in `file` itself, whatever its name (korvel-cli --config).
    static SettingsFile OfFile(const std::string& file);

    const std::string& Path() const { return path_; }

    // Where a file that cannot be read is reported (default: stderr).
    void SetMessageHook(platform::MessageHook hook) { messageHook_ = std::move(hook); }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

private:
    // The file's text for reading; "" when it is missing or not read.
    std::string LoadForReading() const;

    std::string path_;
    platform::MessageHook messageHook_;
};

}  // namespace korvel::core
