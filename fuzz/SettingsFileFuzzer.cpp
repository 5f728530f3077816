// The settings file reader: any bytes as Config.ini, every setting read as
// text and as an integer, then one setting written and the file read again.
// A write must keep the other settings as they read before it.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/settings/IntegerText.h"
#include "core/settings/SettingsFile.h"
#include "fuzz/FuzzCheck.h"

namespace {

using korvel::core::SettingsFile;

std::string folder;

void WriteConfig(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    KORVEL_FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        KORVEL_FUZZ_CHECK(count > 0);
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
}

void RemoveFolder() {
    ::unlink((folder + "/" + SettingsFile::kFileName).c_str());
    ::rmdir(folder.c_str());
}

// The value a write of `text` reads back as: blanks around it dropped, at
// most the readable length.
std::string StoredForm(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text.substr(0, SettingsFile::kMaxValueLength));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when possible: every run writes the file twice.
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/korvel-fuzz-settings.XXXXXX";
    KORVEL_FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SettingsFile settings(folder);
    WriteConfig(settings.Path(), bytes);

    const char* keys[] = {SettingsFile::kSaveDirectory, SettingsFile::kImgSize,
                          SettingsFile::kLevel, SettingsFile::kUrl};
    std::string before[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = settings.ReadString("Config", keys[i], "<none>");
        KORVEL_FUZZ_CHECK(before[i].size() <= SettingsFile::kMaxValueLength);
        // Section and key names match without regard to case.
        KORVEL_FUZZ_CHECK(settings.ReadString("CONFIG", keys[i], "<none>") == before[i]);
        const int number = settings.ReadInteger("config", keys[i], -1);
        KORVEL_FUZZ_CHECK(number == korvel::core::ReadIntegerText(before[i], -1) ||
                          before[i] == "<none>");
    }

    // The URL box text as the main window writes it on closing: one line.
    std::string_view text = bytes.substr(0, bytes.find_first_of(std::string_view("\r\n\0", 3)));
    try {
        settings.WriteString("config", SettingsFile::kUrl, std::string(text));
    } catch (const std::exception&) {
        return 0;  // a refused write is reported, not lost silently
    }
    KORVEL_FUZZ_CHECK(settings.ReadString("Config", SettingsFile::kUrl, "<none>") ==
                      StoredForm(text));
    for (int i = 0; i < 3; ++i) {
        KORVEL_FUZZ_CHECK(settings.ReadString("Config", keys[i], "<none>") == before[i]);
    }
    return 0;
}
