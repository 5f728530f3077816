#include "core/settings/SettingsFile.h"

// The packaged SimpleIni library is built with the ICU converter; match it.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/settings/SettingsWriteError.h"
#include "platform/AsciiText.h"

namespace korvel::core {

namespace {

// Writers in this process take turns, so that two writes of different keys
// never lose one of them between load and rename.
std::mutex writeMutex;

// Problems already reported, so that a file read at every use is not
// reported at every use.
std::mutex reportedMutex;
std::set<std::string> reported;

// How loading the file went.
struct Loaded {
    bool exists = false;
    std::string text;
    std::string problem;  // not empty: the file is there but is not read
};

// Reads `path` when it is a regular file of at most kMaxFileSize bytes.
// O_NONBLOCK: opening a FIFO must not wait for a writer.
Loaded LoadFile(const std::string& path) {
    Loaded loaded;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        loaded.exists = errno != ENOENT && errno != ENOTDIR;
        if (loaded.exists) {
            loaded.problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        }
        return loaded;
    }
    loaded.exists = true;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        loaded.problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    } else if (!S_ISREG(status.st_mode)) {
        loaded.problem = "is not a regular file";
    } else if (static_cast<std::uint64_t>(status.st_size) > SettingsFile::kMaxFileSize) {
        loaded.problem = "is larger than 1 MiB";
    }
    // Read at most one byte more than allowed: a file that grows past the
    // limit while it is read is refused as well.
    char buffer[4096];
    while (loaded.problem.empty()) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            loaded.problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        } else if (count == 0) {
            break;
        } else if (loaded.text.size() + static_cast<std::size_t>(count) >
                   SettingsFile::kMaxFileSize) {
            loaded.problem = "is larger than 1 MiB";
        } else {
            loaded.text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    if (!loaded.problem.empty()) {
        loaded.text.clear();
    }
    return loaded;
}

// --- editing the text one line at a time --------------------------------------
//
// The lines are split as the reader splits them: at CR, LF or CRLF, and
// the reader sees nothing after the first NUL byte.

struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;   // end of the content, before the line ending
    std::size_t next = 0;  // start of the next line
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        Line line;
        line.begin = begin;
        line.end = std::min(text.find_first_of("\r\n", begin), text.size());
        line.next = line.end;
        if (line.next < text.size()) {
            line.next += text.compare(line.next, 2, "\r\n") == 0 ? 2 : 1;
        }
        lines.push_back(line);
        begin = line.next;
    }
    return lines;
}

// The section a line opens, or nothing.
std::optional<std::string_view> SectionOf(std::string_view content) {
    content = platform::TrimBlanks(content);
    if (content.empty() || content.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = content.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return platform::TrimBlanks(content.substr(1, close - 1));
}

// The key a line sets, or nothing (comments, blank lines, lines without "=").
std::optional<std::string_view> KeyOf(std::string_view content) {
    content = platform::TrimBlanks(content);
    if (content.empty() || content.front() == ';' || content.front() == '#' ||
        content.front() == '[') {
        return std::nullopt;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return std::nullopt;
    }
    const std::string_view key = platform::TrimBlanks(content.substr(0, equals));
    return key.empty() ? std::nullopt : std::optional(key);
}

// The text with `key` in `section` set to `value`: the line that the
// reader takes (the last of duplicates) is rewritten, else a line is added
// at the end of the section, else the section is added.
std::string SetValue(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& value) {
    const std::size_t readable = std::min(text.find('\0'), text.size());
    const std::vector<Line> lines = SplitLines(std::string_view(text).substr(0, readable));
    std::string ending = "\n";
    if (!lines.empty() && lines.front().next > lines.front().end) {
        ending = text.substr(lines.front().end, lines.front().next - lines.front().end);
    }
    bool inSection = false;
    std::optional<std::size_t> keyLine;  // index of the line the reader takes
    std::optional<std::size_t> lastOfSection;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
        if (const auto name = SectionOf(content)) {
            inSection = platform::AsciiEqualFolded(*name, section);
            if (inSection) {
                lastOfSection = i;
            }
        } else if (const std::string_view trimmed = platform::TrimBlanks(content);
                   !trimmed.empty() && trimmed.front() == '[') {
            // The reader takes a "[" line without "]" as the start of some
            // other section, never this one.
            inSection = false;
        } else if (const auto found = KeyOf(content); found && inSection) {
            lastOfSection = i;
            if (platform::AsciiEqualFolded(*found, key)) {
                keyLine = i;
            }
        }
    }
    if (keyLine) {
        const Line& line = lines[*keyLine];
        const std::string_view content(text.data() + line.begin, line.end - line.begin);
        const std::size_t indent = content.find_first_not_of(" \t");
        const std::string_view written = platform::TrimBlanks(content.substr(0, content.find('=')));
        return text.substr(0, line.begin) + std::string(content.substr(0, indent)) +
               std::string(written) + "=" + value + text.substr(line.end);
    }
    const std::string entry = key + "=" + value + ending;
    if (lastOfSection) {
        const Line& line = lines[*lastOfSection];
        // A last line without its ending gets one before the new line.
        const std::string gap = line.next == line.end ? ending : "";
        return text.substr(0, line.next) + gap + entry + text.substr(line.next);
    }
    // A new section goes before the bytes the reader cannot see.
    const std::size_t at = readable;
    std::string head = text.substr(0, at);
    if (!head.empty() && head.back() != '\n' && head.back() != '\r') {
        head += ending;
    }
    if (!head.empty()) {
        head += ending;
    }
    return head + "[" + section + "]" + ending + entry + text.substr(at);
}

// Every value the reader sees, by folded section and key names.
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

std::string Folded(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return text;
}

Entries ReadEntries(const std::string& text) {
    CSimpleIniA ini;
    ini.LoadData(text.data(), text.size());
    Entries entries;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys) {
            entries[{Folded(section.pItem), Folded(key.pItem)}] =
                ini.GetValue(section.pItem, key.pItem, "");
        }
    }
    return entries;
}

// The new text of the file. The line edit is checked against the reader:
// every value must read as before but the one set. The reader has quirks
// that a line edit cannot follow (a lone "[" swallows the next line, for
// one); such a file is written whole from what the reader sees.
std::string UpdatedText(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    Entries expected = ReadEntries(text);
    expected[{Folded(section), Folded(key)}] = std::string(platform::TrimBlanks(value));
    std::string edited = SetValue(text, section, key, value);
    if (ReadEntries(edited) == expected) {
        return edited;
    }
    CSimpleIniA ini;
    ini.SetSpaces(false);
    ini.LoadData(text.data(), text.size());
    ini.SetValue(section.c_str(), key.c_str(), value.c_str());
    std::string whole;
    ini.Save(whole);
    return whole;
}

// --- writing ------------------------------------------------------------------

// The file a symbolic link at `path` finally names (the path itself when it
// is no link), so that a write replaces that file and keeps the link.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) {
            return current;
        }
        std::string next(target, static_cast<std::size_t>(length));
        if (next.empty() || next.front() != '/') {
            const std::size_t slash = current.rfind('/');
            next = (slash == std::string::npos ? "" : current.substr(0, slash + 1)) + next;
        }
        current = next;
    }
    return current;
}

// A name for the temporary file beside `path`, unique in this process.
std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Writes `text` to a temporary file beside `path` with `mode` (or, for a
// new file, the mode the umask allows), then renames it over `path`.
// Returns an empty string or the reason of the failure.
std::string ReplaceFile(const std::string& path, const std::string& text,
                        std::optional<mode_t> mode) {
    const std::string temporary = TemporaryName(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::string failure;
    std::size_t written = 0;
    while (written < text.size() && failure.empty()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR) {
            failure = std::strerror(errno);
        } else if (count > 0) {
            written += static_cast<std::size_t>(count);
        }
    }
    if (failure.empty() && mode && ::fchmod(fd, *mode) != 0) {
        failure = std::strerror(errno);
    }
    if (failure.empty() && ::fsync(fd) != 0) {
        failure = std::strerror(errno);
    }
    if (::close(fd) != 0 && failure.empty()) {
        failure = std::strerror(errno);
    }
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
    }
    return failure;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

SettingsFile::SettingsFile(const std::string& folder) {
    path_ = folder;
    if (!path_.empty() && path_.back() != '/') {
        path_ += '/';
    }
    path_ += kFileName;
}

SettingsFile SettingsFile::OfFile(const std::string& file) {
    SettingsFile settings("");
    settings.path_ = file;
    return settings;
}

std::string SettingsFile::LoadForReading() const {
    Loaded loaded = LoadFile(path_);
    if (!loaded.problem.empty()) {
        const std::string message = "The settings file " + path_ + " " + loaded.problem +
                                    "; the settings start from their defaults.";
        bool first = false;
        {
            std::lock_guard lock(reportedMutex);
            first = reported.insert(message).second;
        }
        if (first) {
            platform::ShowMessage(messageHook_, message);
        }
    }
    return std::move(loaded.text);
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const {
    const std::string text = LoadForReading();
    CSimpleIniA ini;
    ini.LoadData(text.data(), text.size());
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (value == nullptr) {
        return fallback;
    }
    std::string result(value);
    if (result.size() > kMaxValueLength) {
        result.resize(kMaxValueLength);
    }
    return result;
}

void SettingsFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
    std::lock_guard lock(writeMutex);
    // A line break would end the value early and start a line of its own.
    if (HasLineBreak(value)) {
        throw SettingsWriteError(path_, "the value holds a line break");
    }
    const std::string target = FollowLinks(path_);
    struct stat status {};
    std::optional<mode_t> mode;
    std::string text;
    if (::stat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            throw SettingsWriteError(path_, "not a regular file");
        }
        // The write bits count even for a user whom the system would let
        // write anyway: a read-only settings file is meant to stay as it is.
        if ((status.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
            throw SettingsWriteError(path_, "the file is read-only");
        }
        Loaded loaded = LoadFile(target);
        if (!loaded.problem.empty()) {
            throw SettingsWriteError(path_, "the file " + loaded.problem);
        }
        text = std::move(loaded.text);
        mode = status.st_mode & 07777;
    }
    const std::string failure = ReplaceFile(target, UpdatedText(text, section, key, value), mode);
    if (!failure.empty()) {
        throw SettingsWriteError(path_, failure);
    }
}

}  // namespace korvel::core
