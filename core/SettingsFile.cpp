#include "core/SettingsFile.h"

// The packaged SimpleIni library is built with the ICU converter; match it.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/SettingsWriteError.h"

namespace korvel::core {

namespace {

// Writers in this process take turns, so that two writes of different keys
// never lose one of them between load and rename.
std::mutex writeMutex;

// A file that is missing or cannot be read reads as empty.
void LoadInto(CSimpleIniA& ini, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    ini.LoadData(text.data(), text.size());
}

// Writes `text` to a temporary file in the folder of `path`, then renames
// it over `path`. Returns an empty string or the reason of the failure.
std::string ReplaceFile(const std::string& path, const std::string& text) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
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
    if (failure.empty() && ::fsync(fd) != 0) {
        failure = std::strerror(errno);
    }
    // mkstemp makes the file private; settings are an ordinary user file.
    ::fchmod(fd, 0644);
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

}  // namespace

SettingsFile::SettingsFile(const std::string& folder) {
    path_ = folder;
    if (!path_.empty() && path_.back() != '/') {
        path_ += '/';
    }
    path_ += kFileName;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const {
    CSimpleIniA ini;
    LoadInto(ini, path_);
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (value == nullptr) {
        return fallback;
    }
    std::string text(value);
    if (text.size() > kMaxValueLength) {
        text.resize(kMaxValueLength);
    }
    return text;
}

void SettingsFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
    std::lock_guard lock(writeMutex);
    CSimpleIniA ini;
    ini.SetSpaces(false);
    LoadInto(ini, path_);
    if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
        throw SettingsWriteError(path_);
    }
    std::string text;
    if (ini.Save(text) < 0) {
        throw SettingsWriteError(path_);
    }
    const std::string failure = ReplaceFile(path_, text);
    if (!failure.empty()) {
        throw SettingsWriteError(path_, failure);
    }
}

}  // namespace korvel::core
