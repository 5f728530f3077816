#include "core/jobs/JobFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace korvel::core {

namespace {

using nlohmann::json;

// A job file larger than this is not one Korvel wrote (a crawl's visited
// list of 32,000 addresses takes a few MiB; a million rows about 250 MiB).
constexpr std::int64_t kMaxJobFileBytes = std::int64_t{256} << 20;
// What the lists of a job read from a file may take in memory at most: the
// file is read entry by entry, so this and one entry bound the reading.
constexpr std::size_t kMaxJobMemoryBytes = std::size_t{640} << 20;

// Thrown while a job is read from JSON; the message says what is wrong.
struct BadJob : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// JSON's own check, so that what passes here also passes the writer.
bool ValidUtf8(const std::string& text) {
    try {
        static_cast<void>(json(text).dump());
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// Strings are bytes: one that is not UTF-8 (a link on a page in another
// encoding) is kept as {"hex": "..."} so that it comes back unchanged.
json Text(const std::string& text) {
    if (ValidUtf8(text)) {
        return text;
    }
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return json{{"hex", hex}};
}

std::string TextOf(const json& value, const char* what) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object() && value.contains("hex") && value["hex"].is_string()) {
        const auto hex = value["hex"].get<std::string>();
        const auto nibble = [what](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            throw BadJob(std::string("\"") + what + "\" holds a bad hex digit");
        };
        if (hex.size() % 2 != 0) {
            throw BadJob(std::string("\"") + what + "\" holds an odd number of hex digits");
        }
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            bytes += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
        }
        return bytes;
    }
    throw BadJob(std::string("\"") + what + "\" is not a text");
}

const json& Field(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) {
        throw BadJob(std::string("the field \"") + name + "\" is missing");
    }
    return object.at(name);
}

std::string TextField(const json& object, const char* name) {
    return TextOf(Field(object, name), name);
}

std::int64_t NumberField(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_number_integer()) {
        throw BadJob(std::string("\"") + name + "\" is not a whole number");
    }
    return value.get<std::int64_t>();
}

bool FlagField(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_boolean()) {
        throw BadJob(std::string("\"") + name + "\" is not true or false");
    }
    return value.get<bool>();
}

const json& ListField(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_array()) {
        throw BadJob(std::string("\"") + name + "\" is not a list");
    }
    return value;
}

RowState StateOf(const std::string& name) {
    for (const auto state : {RowState::rowPending, RowState::rowDownloaded, RowState::rowFailed}) {
        if (name == RowStateName(state)) {
            return state;
        }
    }
    throw BadJob("\"" + name + "\" is not a row state");
}

json RowJson(const JobRow& row) {
    json out = {{"id", Text(row.id)},
                {"url", Text(row.url)},
                {"size", Text(row.sizeText)},
                {"savePath", Text(row.savePath)},
                {"state", RowStateName(row.state)},
                {"reason", Text(row.reason)},
                {"awaitingSize", row.awaitingSize}};
    if (row.fileLength) {
        out["fileLength"] = *row.fileLength;
    }
    return out;
}

JobRow RowOf(const json& in) {
    JobRow row;
    row.id = TextField(in, "id");
    row.url = TextField(in, "url");
    row.sizeText = TextField(in, "size");
    row.savePath = TextField(in, "savePath");
    row.state = StateOf(TextField(in, "state"));
    row.reason = TextField(in, "reason");
    row.awaitingSize = FlagField(in, "awaitingSize");
    if (in.contains("fileLength")) {
        row.fileLength = NumberField(in, "fileLength");
    }
    return row;
}

json JobJson(const Job& job) {
    json settings = json::object();
    for (const auto& [key, value] : job.settings) {
        settings[key] = Text(value);
    }
    json visited = json::array();
    for (const auto& entry : job.visited) {
        visited.push_back({{"url", Text(entry.url)}, {"page", entry.page}});
    }
    json hosts = json::array();
    for (const auto& host : job.visitedHosts) {
        hosts.push_back(Text(host));
    }
    json queued = json::array();
    for (const auto& entry : job.queued) {
        queued.push_back(
            {{"url", Text(entry.url)}, {"referer", Text(entry.referer)}, {"depth", entry.depth}});
    }
    json rows = json::array();
    for (const auto& row : job.rows) {
        rows.push_back(RowJson(row));
    }
    return {{"korvelJob", Job::kVersion}, {"startUrl", Text(job.startUrl)},
            {"type", Text(job.typeText)}, {"settings", settings},
            {"linkCount", job.linkCount}, {"crawling", job.crawling},
            {"visited", visited},         {"visitedHosts", hosts},
            {"queued", queued},           {"rows", rows}};
}

Job JobOf(const json& in) {
    if (!in.is_object() || !in.contains("korvelJob")) {
        throw BadJob("it is not a Korvel job (no \"korvelJob\" version)");
    }
    const auto version = NumberField(in, "korvelJob");
    if (version != Job::kVersion) {
        throw BadJob("it has version " + std::to_string(version) + ", this program reads version " +
                     std::to_string(Job::kVersion));
    }
    Job job;
    job.startUrl = TextField(in, "startUrl");
    job.typeText = TextField(in, "type");
    const json& settings = Field(in, "settings");
    if (!settings.is_object()) {
        throw BadJob("\"settings\" is not an object");
    }
    for (const auto& [key, value] : settings.items()) {
        job.settings[key] = TextOf(value, key.c_str());
    }
    job.linkCount = static_cast<int>(NumberField(in, "linkCount"));
    job.crawling = FlagField(in, "crawling");
    // The lists' entries were taken while the file was read (ListReader);
    // what is left here are the lists themselves, which must be there.
    for (const char* list : {"visited", "visitedHosts", "queued", "rows"}) {
        static_cast<void>(ListField(in, list));
    }
    return job;
}

// Takes each entry of the job's lists into `job` as soon as the parser has
// read it and drops it from the parsed document, so that reading a job
// takes about the memory of the job (a parsed document takes twenty to
// forty times the bytes of its text). The lists' memory is counted as they
// grow, so that a file of many tiny entries is refused before it takes more.
class ListReader {
public:
    explicit ListReader(Job& job) : job_(job) {}

    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1) {
            list_ = parsed.is_string() ? parsed.get<std::string>() : "";
            return true;
        }
        // Entries of the lists are the values and objects two levels down.
        const bool entry = depth == 2 && (event == json::parse_event_t::object_end ||
                                          event == json::parse_event_t::value);
        if (!entry) {
            return true;
        }
        if (list_ == "rows") {
            MakeRoom(job_.rows);
            job_.rows.push_back(RowOf(parsed));
            const JobRow& row = job_.rows.back();
            for (const auto* text :
                 {&row.id, &row.url, &row.sizeText, &row.savePath, &row.reason}) {
                AddText(*text);
            }
        } else if (list_ == "visited") {
            MakeRoom(job_.visited);
            job_.visited.push_back({TextField(parsed, "url"), FlagField(parsed, "page")});
            AddText(job_.visited.back().url);
        } else if (list_ == "visitedHosts") {
            MakeRoom(job_.visitedHosts);
            job_.visitedHosts.push_back(TextOf(parsed, "visitedHosts"));
            AddText(job_.visitedHosts.back());
        } else if (list_ == "queued") {
            MakeRoom(job_.queued);
            job_.queued.push_back({TextField(parsed, "url"), TextField(parsed, "referer"),
                                   static_cast<int>(NumberField(parsed, "depth"))});
            AddText(job_.queued.back().url);
            AddText(job_.queued.back().referer);
        } else {
            return true;  // settings and the other fields stay in the document
        }
        return false;
    }

private:
    std::size_t Used() const {
        return texts_ + job_.rows.capacity() * sizeof(JobRow) +
               job_.visited.capacity() * sizeof(JobVisitedUrl) +
               job_.visitedHosts.capacity() * sizeof(std::string) +
               job_.queued.capacity() * sizeof(JobQueuedUrl);
    }

    [[noreturn]] static void TooLarge() {
        throw BadJob("its lists would take more than " + std::to_string(kMaxJobMemoryBytes >> 20) +
                     " MiB of memory");
    }

    // Grows a full list by hand, once the memory it would take is allowed.
    template <class T>
    void MakeRoom(std::vector<T>& list) {
        if (list.size() < list.capacity()) {
            return;
        }
        const std::size_t grown = std::max<std::size_t>(64, list.capacity() * 2);
        if (Used() + (grown - list.capacity()) * sizeof(T) > kMaxJobMemoryBytes) {
            TooLarge();
        }
        list.reserve(grown);
    }

    // A text longer than the string's own room takes memory of its own.
    void AddText(const std::string& text) {
        texts_ += text.size() > 15 ? text.size() + 1 : 0;
        if (Used() > kMaxJobMemoryBytes) {
            TooLarge();
        }
    }

    Job& job_;
    std::string list_;  // the top-level field being read
    std::size_t texts_ = 0;
};

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Opens the plain file at `path` for reading into `file`; "" or why not.
std::string OpenJobFile(const std::string& path, std::FILE*& file) {
    // Non-blocking, so that a FIFO in the file's place cannot hang us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot open the job file", path);
    }
    struct stat info {};
    std::string error;
    if (::fstat(fd, &info) != 0) {
        error = SystemError("cannot read the job file", path);
    } else if (!S_ISREG(info.st_mode)) {
        error = "the job file \"" + path + "\" is not a plain file";
    } else if (info.st_size > kMaxJobFileBytes) {
        error = "the job file \"" + path + "\" is larger than " +
                std::to_string(kMaxJobFileBytes >> 20) + " MiB, more than a job of Korvel takes";
    } else if ((file = ::fdopen(fd, "rb")) == nullptr) {
        error = SystemError("cannot read the job file", path);
    }
    if (file == nullptr) {
        ::close(fd);
    }
    return error;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Flushes the folder that holds `path`, so that a rename in it survives a
// power cut.
bool SyncFolder(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The pattern of the temporary file a job is written to before the rename:
// in the same folder, so that the rename cannot cross file systems.
std::string TemporaryName(const std::string& path) {
    const std::filesystem::path target(path);
    return (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
}

}  // namespace

JobReadResult ReadJobFile(const std::string& path) {
    JobReadResult result;
    std::FILE* file = nullptr;
    result.error = OpenJobFile(path, file);
    if (!result.error.empty()) {
        return result;
    }
    Job job;
    try {
        ListReader reader(job);
        json parsed = json::parse(file, std::ref(reader), false);
        if (parsed.is_discarded() || std::ferror(file) != 0) {
            result.error =
                "the job file \"" + path +
                "\" is cut short or corrupted: it is not complete JSON; it was left as it is";
        } else {
            Job header = JobOf(parsed);
            header.visited = std::move(job.visited);
            header.visitedHosts = std::move(job.visitedHosts);
            header.queued = std::move(job.queued);
            header.rows = std::move(job.rows);
            result.job = std::move(header);
        }
    } catch (const std::exception& e) {
        result.error =
            "the job file \"" + path + "\" cannot be used: " + e.what() + "; it was left as it is";
    }
    std::fclose(file);
    return result;
}

std::string JobFileWritable(const std::string& path) {
    std::string temporary = TemporaryName(path);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot write the job file", path);
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "cannot write the job file \"" + path + "\": it is a folder";
    }
    return "";
}

std::string WriteJobFile(const std::string& path, const Job& job) {
    const std::string text = JobJson(job).dump(1, '\t') + "\n";
    std::string temporary = TemporaryName(path);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot write the job file", path);
    }
    std::string error;
    if (!WriteAll(fd, text)) {
        error = SystemError("cannot write the job file", path);
    } else if (::fsync(fd) != 0) {
        error = SystemError("cannot flush the job file", path);
    }
    if (::close(fd) != 0 && error.empty()) {
        error = SystemError("cannot write the job file", path);
    }
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError("cannot replace the job file", path);
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    if (!SyncFolder(path)) {
        return SystemError("cannot flush the folder of the job file", path);
    }
    return "";
}

}  // namespace korvel::core
