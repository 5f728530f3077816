#include "downloadbar/BodyPlan.h"

#include <algorithm>
#include <cctype>

namespace korvel::downloadbar {

namespace {

std::string Bytes(std::int64_t count) {
    return std::to_string(count);
}

// The body's length as the head announces it; a chunked body announces
// its own, chunk by chunk, whatever Content-Length says.
std::optional<std::int64_t> AnnouncedLength(const HttpResponseHead& answer) {
    return answer.Chunked() ? std::nullopt : answer.ContentLength();
}

// 416: done only when the file holds exactly the announced length.
BodyPlan PlanRangeNotSatisfiable(const HttpResponseHead& answer, const BodyQuestion& question) {
    BodyPlan plan;
    const auto total =
        answer.HasContentRange() ? answer.ContentRange().total : std::optional<std::int64_t>();
    const auto known = total ? total : question.headLength;
    if (known && *known == 0) {
        plan.failure = "the file on the server is empty";
    } else if (known && question.offset == *known) {
        plan.complete = true;
        plan.fileLength = known;
    } else if (known && question.offset > *known && question.ownFile) {
        // Longer than the server's copy: not the picture the server has now.
        plan.startOver = true;
    } else if (known && question.offset > *known) {
        plan.failure = "the local file holds " + Bytes(question.offset) + " bytes, more than the " +
                       Bytes(*known) + " of the file on the server; it is kept as it is";
    } else {
        plan.failure =
            "the server cannot send the file from byte " + Bytes(question.offset) + " (status 416)";
    }
    return plan;
}

BodyPlan PlanPartial(const HttpResponseHead& answer, const BodyQuestion& question) {
    BodyPlan plan;
    const auto& range = answer.ContentRange();
    if (range.first && *range.first != question.offset) {
        plan.failure = "the server sent the file from byte " + Bytes(*range.first) +
                       " instead of byte " + Bytes(question.offset);
        return plan;
    }
    // The span of the range is what belongs to the file; a Content-Length
    // that claims more covers bytes that are not part of it.
    const auto announced = AnnouncedLength(answer);
    if (range.first && range.last) {
        const std::int64_t span = *range.last - *range.first + 1;
        plan.bodyLength = announced ? std::min(span, *announced) : span;
    } else {
        plan.bodyLength = announced;
    }
    plan.fileLength = range.total;
    if (!plan.fileLength && plan.bodyLength) {
        plan.fileLength = question.offset + *plan.bodyLength;
    }
    if (answer.Chunked()) {
        plan.bodyLength.reset();  // the last chunk ends it
    }
    return plan;
}

BodyPlan PlanWhole(const HttpResponseHead& answer, const BodyQuestion& question) {
    BodyPlan plan;
    if (question.offset > 0 && !question.sentIfRange && !question.ownFile) {
        plan.failure = "the server does not resume downloads; the " + Bytes(question.offset) +
                       " bytes already in the local file are kept";
        return plan;
    }
    // Asked with If-Range, a whole answer means the file changed on the
    // server: it replaces what is held; so does it a part of Korvel's own
    // that the server will not continue.
    plan.restart = question.offset > 0;
    plan.bodyLength = AnnouncedLength(answer);
    plan.fileLength = plan.bodyLength;
    if (plan.bodyLength && *plan.bodyLength == 0) {
        plan.failure = "the server sent an empty file";
    }
    return plan;
}

}  // namespace

std::optional<std::int64_t> UsableHeadLength(const HttpResponseHead& head) {
    if (head.Status() < 200 || head.Status() > 299 || head.LengthMalformed() ||
        !head.ContentLength() || *head.ContentLength() <= 0) {
        return std::nullopt;
    }
    return head.ContentLength();
}

bool IsHtmlMediaType(const std::string& mediaType) {
    return mediaType == "text/html" || mediaType == "application/xhtml+xml";
}

bool AddressNamesPage(const std::string& path) {
    std::string name = path.substr(0, path.find_first_of("?#"));
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return true;
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* page : {"htm", "html", "shtml", "xhtml", "php", "asp", "aspx", "jsp", "cgi"}) {
        if (extension == page) {
            return true;
        }
    }
    return false;
}

BodyPlan PlanBody(const HttpResponseHead& answer, const BodyQuestion& question) {
    BodyPlan plan;
    if (answer.LengthMalformed() && !answer.Chunked()) {
        plan.failure = "the Content-Length is not a number";
        return plan;
    }
    if (answer.HasTransferCoding()) {
        plan.failure =
            "the body comes with a transfer coding other than chunked, which cannot be "
            "read";
        return plan;
    }
    if (answer.Status() == 416) {
        return PlanRangeNotSatisfiable(answer, question);
    }
    if (answer.Status() != 200 && answer.Status() != 206) {
        plan.failure = "the server answered with status " + std::to_string(answer.Status());
        return plan;
    }
    if (question.refuseHtml && !question.addressIsPage && IsHtmlMediaType(answer.MediaType())) {
        plan.failure = "the server answered with an HTML page (" + answer.MediaType() +
                       ") instead of the file";
        return plan;
    }
    if (answer.Status() == 206 && answer.HasContentRange()) {
        return PlanPartial(answer, question);
    }
    return PlanWhole(answer, question);
}

}  // namespace korvel::downloadbar
