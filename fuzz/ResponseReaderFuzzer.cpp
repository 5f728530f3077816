// The download bar's reader of a whole answer: the head line by line (as
// the bar's byte reader hands it over), the body through the chunked
// reader when the head says so, and a redirect's Location resolved as the
// bar follows it. The first input byte sets the size of the pieces the
// body arrives in, so that every way of cutting it is tried; the data must
// come out the same as when it arrives at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "downloadbar/BodyPlan.h"
#include "downloadbar/ChunkedBody.h"
#include "downloadbar/HttpResponseHead.h"
#include "downloadbar/RedirectTarget.h"
#include "fuzz/FuzzCheck.h"

namespace {

struct Outcome {
    std::string data;
    std::size_t used = 0;
    bool finished = false;
    bool failed = false;
};

Outcome ReadChunked(std::string_view body, std::size_t piece) {
    korvel::downloadbar::ChunkedBody reader;
    Outcome outcome;
    const auto sink = [&outcome](const char* bytes, std::size_t count) {
        outcome.data.append(bytes, count);
        return true;
    };
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::size_t count = std::min(piece, body.size() - at);
        const std::size_t used = reader.Read(body.data() + at, count, sink);
        KORVEL_FUZZ_CHECK(used <= count);
        outcome.used += used;
        if (reader.Finished() || reader.Failed()) {
            // Ended: nothing more is taken.
            KORVEL_FUZZ_CHECK(reader.Read(body.data() + at, count, sink) == 0);
            break;
        }
        KORVEL_FUZZ_CHECK(used == count);
    }
    outcome.finished = reader.Finished();
    outcome.failed = reader.Failed();
    KORVEL_FUZZ_CHECK(!(outcome.finished && outcome.failed));
    KORVEL_FUZZ_CHECK(reader.Data() == static_cast<std::int64_t>(outcome.data.size()));
    KORVEL_FUZZ_CHECK(!outcome.failed || !reader.Error().empty());
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 7;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    korvel::downloadbar::HttpResponseHead head;
    std::size_t start = 0;
    bool ended = false;
    while (start < text.size() && !ended) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        const std::string_view line = text.substr(start, end - start);
        ended = line == "\r\n" || line == "\n";
        if (!ended) {
            head.AddLine(line);
        }
        start = end;
    }
    const std::string_view body = text.substr(start);

    korvel::downloadbar::BodyQuestion question;
    question.offset = 1000;
    question.sentIfRange = true;
    const auto plan = korvel::downloadbar::PlanBody(head, question);
    KORVEL_FUZZ_CHECK(!plan.bodyLength || *plan.bodyLength >= 0);
    // A coding the bar cannot undo is refused; a chunked body is ended by its chunks.
    KORVEL_FUZZ_CHECK(!head.HasTransferCoding() || !plan.failure.empty());
    KORVEL_FUZZ_CHECK(!head.Chunked() || !plan.bodyLength);

    // However the body is cut, it reads alike.
    const Outcome whole = ReadChunked(body, std::max<std::size_t>(body.size(), 1));
    const Outcome cut = ReadChunked(body, piece);
    KORVEL_FUZZ_CHECK(whole.data == cut.data);
    KORVEL_FUZZ_CHECK(whole.used == cut.used);
    KORVEL_FUZZ_CHECK(whole.finished == cut.finished && whole.failed == cut.failed);
    KORVEL_FUZZ_CHECK(whole.data.size() <= body.size());

    if (!head.Location().empty()) {
        std::string error;
        const auto next = korvel::downloadbar::ResolveRedirect(
            "http://img.example.com:8080/a/b.jpg", head.Location(), error);
        if (next) {
            KORVEL_FUZZ_CHECK(next->rfind("http://", 0) == 0 || next->rfind("https://", 0) == 0);
            KORVEL_FUZZ_CHECK(next->find('#') == std::string::npos);
        } else {
            KORVEL_FUZZ_CHECK(!error.empty());
        }
    }
    return 0;
}
