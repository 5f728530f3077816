/*
 * Turns each scanner callback into one JSON object and hands it to Write, which prints it as a
 * single line through the Terminal singleton to the stream given at construction. ordered_json
 * keeps members in the order they are set, so "event" always comes first and names the callback.
 * Address fields go through PrintableUrl, which %-escapes invalid UTF-8 bytes and masks passwords.
 * Free text such as an error message or a page head is only masked, and its invalid bytes are
 * replaced when the object is dumped. Summary is the closing record, built from the scan's
 * ScanFigures.
 */
#include "cli/EventWriter.h"

#include "cli/Terminal.h"

#include "cli/JsonText.h"
#include "core/engine/ScanEngine.h"

namespace korvel::cli {

using nlohmann::ordered_json;

// TypeLink is written as given; every other text field is treated as an address, so stray bytes in
// it come out as %XX escapes rather than U+FFFD.
void EventWriter::LinkFound(const std::string& UrlFound, const std::string& TypeLink,
                            const std::string& FromUrl, const std::string& HostName,
                            const std::string& UrlPath, const std::string& UrlPathWithFile,
                            const std::string& ExtraInfos, char HrefOrSrc, int CountArea) {
    ordered_json event;
    event["event"] = "OnLinkFound";
    event["UrlFound"] = PrintableUrl(UrlFound);
    event["TypeLink"] = TypeLink;
    event["FromUrl"] = PrintableUrl(FromUrl);
    event["HostName"] = PrintableUrl(HostName);
    event["UrlPath"] = PrintableUrl(UrlPath);
    event["UrlPathWithFile"] = PrintableUrl(UrlPathWithFile);
    event["ExtraInfos"] = PrintableUrl(ExtraInfos);
    // A plain char assigned to a JSON value becomes a number, so the char is wrapped in a
    // one-character string to appear as text.
    event["HrefOrSrc"] = std::string(1, HrefOrSrc);
    event["CountArea"] = CountArea;
    Write(event);
}

void EventWriter::Working(bool Working) {
    ordered_json event;
    event["event"] = "OnWorking";
    event["Working"] = Working;
    Write(event);
}

// The counters are copied as the scanner reports them, with no checks or sums.
void EventWriter::UpdatedStats(int InQueue, int Downloading, int ToAnalyze, int Done, int Retries,
                               int Errors) {
    ordered_json event;
    event["event"] = "OnUpdatedStats";
    event["InQueue"] = InQueue;
    event["Downloading"] = Downloading;
    event["ToAnalyze"] = ToAnalyze;
    event["Done"] = Done;
    event["Retries"] = Retries;
    event["Errors"] = Errors;
    Write(event);
}

void EventWriter::Error(const std::string& Url, std::uint32_t ErrorCode,
                        const std::string& ErrorMsg) {
    ordered_json event;
    event["event"] = "OnError";
    event["Url"] = PrintableUrl(Url);
    event["ErrorCode"] = ErrorCode;
    // The message is free text that may quote an address with its password, so it is masked but
    // not %-escaped.
    event["ErrorMsg"] = core::MaskUrlPasswords(ErrorMsg);
    Write(event);
}

// Tag names and values are not addresses, so they skip PrintableUrl; their invalid bytes are
// replaced when the object is dumped.
void EventWriter::MetaTag(const std::string& Url, const std::string& ReferringUrl,
                          const std::string& TagType, const std::string& Tag1stAttrib,
                          const std::string& Tag1stValue, const std::string& Tag2ndAttrib,
                          const std::string& Tag2ndValue, const std::string& Tag3rdAttrib,
                          const std::string& Tag3rdValue) {
    ordered_json event;
    event["event"] = "OnMetaTag";
    event["Url"] = PrintableUrl(Url);
    event["ReferringUrl"] = PrintableUrl(ReferringUrl);
    event["TagType"] = TagType;
    event["Tag1stAttrib"] = Tag1stAttrib;
    event["Tag1stValue"] = Tag1stValue;
    event["Tag2ndAttrib"] = Tag2ndAttrib;
    event["Tag2ndValue"] = Tag2ndValue;
    event["Tag3rdAttrib"] = Tag3rdAttrib;
    event["Tag3rdValue"] = Tag3rdValue;
    Write(event);
}

void EventWriter::PageReceived(const std::string& HostName, const std::string& Url,
                               const std::string& Head, std::size_t BodyLength) {
    ordered_json event;
    event["event"] = "OnPageReceived";
    event["HostName"] = PrintableUrl(HostName);
    event["Url"] = PrintableUrl(Url);
    event["Head"] = core::MaskUrlPasswords(Head);  // a Location may name one
    // Only the body's size is written; the body itself never reaches the output.
    event["BodyLength"] = BodyLength;
    Write(event);
}

void EventWriter::Write(const ordered_json& Event) {
    // Text that is not UTF-8 (a page head, a tag value) gets U+FFFD for each
    // invalid byte rather than breaking the line.
    Terminal::Instance().Line(out_,
                              Event.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// The member names are those of the output, not of ScanFigures: "Rows" holds figures.listed.
void EventWriter::Summary(const ScanFigures& figures, int pagesDone, int pagesFailed,
                          int exitStatus) {
    ordered_json event;
    event["event"] = "Summary";
    event["Rows"] = figures.listed;
    event["Downloaded"] = figures.downloaded;
    event["AlreadyThere"] = figures.alreadyThere;
    event["Failed"] = figures.failed;
    event["Skipped"] = figures.skipped;
    event["Left"] = figures.left;
    event["Bytes"] = figures.bytes;
    event["Seconds"] = figures.seconds;
    // A zero duration gives 0.0 rather than a division by zero; 3000000 bytes in 2.0 s give
    // 1500000.0.
    event["BytesPerSecond"] =
        figures.seconds > 0 ? static_cast<double>(figures.bytes) / figures.seconds : 0.0;
    event["PagesFetched"] = pagesDone;
    event["PagesFailed"] = pagesFailed;
    event["ExitStatus"] = exitStatus;
    Write(event);
}

}  // namespace korvel::cli
