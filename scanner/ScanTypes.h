#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvel::scanner {

// The root of the objects that raise scanner events: the component itself,
// or its fetch scheduler for OnError and OnWorking.
class TObject {
public:
    virtual ~TObject() = default;
};

// Which found page links are followed.
enum class TLinkScan { scanAllLinks = 0, scanInitialSite = 1, scanInitialPath = 2 };
// Which found links are reported.
enum class TLinkReport {
    reportAllLinks = 0,
    reportCurrentSiteLinks = 1,
    reportCurrentPathLinks = 2
};
// How requests reach the network.
enum class TProxyType { PROXY_DIRECT = 0, PROXY_USEPROXY = 1, PROXY_DEFAULT = 2 };

// The scanner's events. Each fires only when assigned.
using TOnLinkFound = std::function<void(
    TObject& Sender, const std::string& UrlFound, const std::string& TypeLink,
    const std::string& FromUrl, const std::string& HostName, const std::string& UrlPath,
    const std::string& UrlPathWithFile, const std::string& ExtraInfos, std::string& WriteToFile,
    char HrefOrSrc, int CountArea, bool& FollowIfHtmlLink)>;
using TOnError = std::function<void(TObject& Sender, const std::string& Url,
                                    std::uint32_t ErrorCode, const std::string& ErrorMsg)>;
using TOnLog = std::function<void(TObject& Sender, const std::string& LogMessage)>;
using TOnMetaTag = std::function<void(
    TObject& Sender, const std::string& Url, const std::string& ReferringUrl,
    const std::string& TagType, const std::string& Tag1stAttrib, const std::string& Tag1stValue,
    const std::string& Tag2ndAttrib, const std::string& Tag2ndValue,
    const std::string& Tag3rdAttrib, const std::string& Tag3rdValue)>;
using TOnPageReceived =
    std::function<void(TObject& Sender, const std::string& HostName, const std::string& Url,
                       const std::string& Head, const std::string& Body)>;
using TOnUpdatedStats = std::function<void(TObject& Sender, int InQueue, int Downloading,
                                           int ToAnalyze, int Done, int Retries, int Errors)>;
using TOnWorking = std::function<void(TObject& Sender, bool Working_)>;
// A picture link found is the thumbnail of a full-size picture: it wraps
// the link to it, or links to a photo page whose main picture it is.
using TOnFullSizeFound = std::function<void(TObject& Sender, const std::string& ThumbnailUrl,
                                            const std::string& FullSizeUrl)>;

}  // namespace korvel::scanner
