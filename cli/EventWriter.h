#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/ScanStatus.h"

namespace korvel::cli {

// Writes scanner events as JSON Lines: one object per event, its members in
// the order of the command-line contract, flushed at once. The output is
// always valid JSON: URLs get their invalid UTF-8 bytes %-escaped, other
// text gets them replaced by U+FFFD; a password written in an address is
// masked wherever it stands (URLs, the error message, the page head).
class EventWriter {
public:
    explicit EventWriter(std::FILE* out) : out_(out) {}

    void LinkFound(const std::string& UrlFound, const std::string& TypeLink,
                   const std::string& FromUrl, const std::string& HostName,
                   const std::string& UrlPath, const std::string& UrlPathWithFile,
                   const std::string& ExtraInfos, char HrefOrSrc, int CountArea);
    void Working(bool Working);
    void UpdatedStats(int InQueue, int Downloading, int ToAnalyze, int Done, int Retries,
                      int Errors);
    void Error(const std::string& Url, std::uint32_t ErrorCode, const std::string& ErrorMsg);
    void MetaTag(const std::string& Url, const std::string& ReferringUrl,
                 const std::string& TagType, const std::string& Tag1stAttrib,
                 const std::string& Tag1stValue, const std::string& Tag2ndAttrib,
                 const std::string& Tag2ndValue, const std::string& Tag3rdAttrib,
                 const std::string& Tag3rdValue);
    void PageReceived(const std::string& HostName, const std::string& Url, const std::string& Head,
                      std::size_t BodyLength);

    // The last event of a scan: how its rows ended, the bytes written, the
    // seconds it took, the pages, and the exit status it ends with.
    void Summary(const ScanFigures& figures, int pagesDone, int pagesFailed, int exitStatus);

private:
    void Write(const nlohmann::ordered_json& Event);

    std::FILE* out_;
};

}  // namespace korvel::cli
