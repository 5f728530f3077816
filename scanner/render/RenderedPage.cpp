#include "scanner/render/RenderedPage.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/CrawlPolicy.h"
#include "platform/HostRateLimiter.h"
#include "platform/browser/Browser.h"
#include "scanner/UrlMasking.h"
#include "scanner/render/PageScripts.h"

namespace korvel::scanner::render {

namespace {

using platform::browser::Browser;
using platform::browser::DevToolsConnection;
using Json = DevToolsConnection::Json;
using Clock = DevToolsConnection::Clock;
using std::chrono::milliseconds;

// What the browser gets for a picture it asks for: the bar downloads the
// picture, never the browser. One transparent pixel keeps the page's
// scripts (onload, layout) going.
constexpr const char* kPixelGif = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
// How long the network, the timers and the page's height must stay still.
constexpr milliseconds kQuietTime{300};
constexpr milliseconds kStep{150};
// Room for the commands that open and close the page, past its own time.
constexpr milliseconds kCommandTime{5000};

std::string Base64(std::string_view data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= data.size(); at += 3) {
        const unsigned value = (static_cast<unsigned char>(data[at]) << 16) |
                               (static_cast<unsigned char>(data[at + 1]) << 8) |
                               static_cast<unsigned char>(data[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            text.push_back(kAlphabet[(value >> shift) & 63]);
        }
    }
    if (const std::size_t left = data.size() - at; left > 0) {
        unsigned value = static_cast<unsigned char>(data[at]) << 16;
        if (left == 2) {
            value |= static_cast<unsigned char>(data[at + 1]) << 8;
        }
        text.push_back(kAlphabet[(value >> 18) & 63]);
        text.push_back(kAlphabet[(value >> 12) & 63]);
        text.push_back(left == 2 ? kAlphabet[(value >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::string AttributeText(const std::string& value) {
    std::string text;
    for (const char c : value) {
        switch (c) {
            case '&':
                text += "&amp;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            default:
                text.push_back(c);
        }
    }
    return text;
}

bool IsWebAddress(const std::string& url) {
    return platform::AsciiStartsWithFolded(url, "http://") ||
           platform::AsciiStartsWithFolded(url, "https://");
}

// The Cookie header of a browser request: the browser's own cookies with
// the search's on top (a cookie of the same name takes the search's value).
std::string MergedCookies(const std::string& browsers, const std::string& searchs) {
    std::vector<std::pair<std::string, std::string>> cookies;
    const auto add = [&cookies](std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find(';');
            const std::string_view piece = platform::TrimBlanks(text.substr(0, end));
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            if (piece.empty()) {
                continue;
            }
            const std::size_t equals = piece.find('=');
            const std::string name(piece.substr(0, equals));
            const std::string value(equals == std::string_view::npos ? "" : piece.substr(equals));
            bool replaced = false;
            for (auto& cookie : cookies) {
                if (cookie.first == name) {
                    cookie.second = value;
                    replaced = true;
                }
            }
            if (!replaced) {
                cookies.emplace_back(name, value);
            }
        }
    };
    add(browsers);
    add(searchs);
    std::string header;
    for (const auto& [name, value] : cookies) {
        header += (header.empty() ? "" : "; ") + name + value;
    }
    return header;
}

// One page in the browser, from its opening to its closing.
class PageRender {
public:
    PageRender(const platform::RequestContext& context, DevToolsConnection& connection,
               const std::function<bool()>& cancelled)
        : context_(context), connection_(connection), cancelled_(cancelled) {}

    // False (with why in `problem`) when the page could not be opened.
    bool Open(std::chrono::seconds budget) {
        // A browser that has just started may take a while to open its first page.
        const auto deadline = Clock::now() + budget + kCommandTime;
        auto target = connection_.Call("Target.createTarget", {{"url", "about:blank"}}, {},
                                       deadline, problem_);
        if (!target) {
            return false;
        }
        targetId_ = target->value("targetId", "");
        auto attached =
            connection_.Call("Target.attachToTarget", {{"targetId", targetId_}, {"flatten", true}},
                             {}, deadline, problem_);
        if (!attached) {
            return false;
        }
        session_ = attached->value("sessionId", "");
        const Json patterns = Json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}});
        std::vector<std::pair<std::string, Json>> setup{
            {"Page.enable", Json::object()},
            {"Network.enable", Json::object()},
            {"Page.addScriptToEvaluateOnNewDocument", {{"source", kTimerWatchScript}}},
            {"Fetch.enable", {{"patterns", patterns}, {"handleAuthRequests", true}}}};
        if (!context_.agent.empty()) {
            setup.emplace_back("Emulation.setUserAgentOverride",
                               Json{{"userAgent", context_.agent}});
        }
        for (const auto& [method, params] : setup) {
            if (!connection_.Call(method, params, session_, deadline, problem_)) {
                return false;
            }
        }
        budget_ = budget;
        deadline_ = Clock::now() + budget;
        return true;
    }

    // Loads the page and waits for it to settle; false when it did not
    // within its time (what it has is kept).
    bool Load(const std::string& url, const std::string& body, const std::string& contentType) {
        body_ = &body;
        contentType_ = contentType;
        const auto navigated = CallPumping("Page.navigate", {{"url", url}});
        if (!navigated) {
            return false;
        }
        if (navigated->contains("errorText") &&
            !(*navigated)["errorText"].get<std::string>().empty()) {
            problem_ = "the browser could not load it (" +
                       (*navigated)["errorText"].get<std::string>() + ")";
            return false;
        }
        int lastHeight = -1;
        auto quietSince = Clock::now();
        while (Clock::now() < deadline_) {
            if (Stopped()) {
                return false;
            }
            Pump(Clock::now() + kStep);
            const auto step = CallPumping(
                "Runtime.evaluate", {{"expression", kScrollStepScript}, {"returnByValue", true}});
            if (!step) {
                return false;
            }
            const Json value = step->value("result", Json::object()).value("value", Json::object());
            const int height = value.value("height", 0);
            const bool still = loaded_ && inFlight_.empty() && value.value("end", false) &&
                               value.value("timers", 0) == 0 && height == lastHeight &&
                               Clock::now() - lastActivity_ >= kQuietTime;
            lastHeight = height;
            if (!still) {
                quietSince = Clock::now();
            } else if (Clock::now() - quietSince >= kQuietTime) {
                return true;
            }
        }
        problem_ = "did not settle within its time of " + std::to_string(budget_.count()) +
                   " s; what it showed by then is taken";
        return false;
    }

    // The rendered document with the pictures it asked for; empty when the
    // browser could not give it.
    std::string Collect() {
        const auto saved = deadline_;
        deadline_ = Clock::now() + kCommandTime;
        const auto result = CallPumping("Runtime.evaluate",
                                        {{"expression", kCollectScript}, {"returnByValue", true}});
        deadline_ = saved;
        if (!result) {
            return {};
        }
        const Json value = result->value("result", Json::object()).value("value", Json::object());
        std::string page = value.value("html", "");
        if (page.empty()) {
            return {};
        }
        for (const Json& picture : value.value("pictures", Json::array())) {
            if (picture.is_string()) {
                AddPicture(picture.get<std::string>());
            }
        }
        page += "\n";
        for (const std::string& picture : pictures_) {
            page += "<img src=\"" + AttributeText(picture) + "\">\n";
        }
        return page;
    }

    // Closes the page (its memory goes with it).
    void Close() {
        if (!targetId_.empty()) {
            std::string ignored;
            connection_.Call("Target.closeTarget", {{"targetId", targetId_}}, {},
                             Clock::now() + kCommandTime, ignored);
        }
        if (!session_.empty()) {
            connection_.ForgetSession(session_);
        }
    }

    bool Crashed() const { return crashed_ || !connection_.Alive(); }
    const std::string& Problem() const { return problem_; }

private:
    bool Stopped() const { return (cancelled_ && cancelled_()) || Crashed(); }

    // Handles the page's events until `until`.
    void Pump(Clock::time_point until) {
        while (!Stopped()) {
            auto event = connection_.NextEvent(session_, until);
            if (!event) {
                return;
            }
            Handle(*event);
        }
    }

    // Sends a command and handles the page's events until its reply comes:
    // a reply may wait for a request that the page holds.
    std::optional<Json> CallPumping(const std::string& method, const Json& params) {
        const int id = connection_.Send(method, params, session_);
        if (id < 0) {
            problem_ = "the browser has gone";
            return std::nullopt;
        }
        const auto limit = deadline_ + kCommandTime;
        while (!Stopped() && Clock::now() < limit) {
            if (auto reply = connection_.TakeReply(id)) {
                if (reply->contains("error")) {
                    problem_ = method + ": " + (*reply)["error"].value("message", "an error");
                    return std::nullopt;
                }
                return reply->value("result", Json::object());
            }
            connection_.WaitActivity(session_, std::min(limit, Clock::now() + milliseconds(100)));
            while (auto event = connection_.NextEvent(session_, Clock::now())) {
                Handle(*event);
            }
        }
        if (problem_.empty()) {
            problem_ = Crashed() ? "the browser has gone" : method + " got no answer in time";
        }
        return std::nullopt;
    }

    void Handle(const Json& event) {
        const std::string method = event.value("method", "");
        const Json params = event.value("params", Json::object());
        if (method == "Fetch.requestPaused") {
            Paused(params);
        } else if (method == "Fetch.authRequired") {
            AuthRequired(params);
        } else if (method == "Network.requestWillBeSent") {
            const std::string id = params.value("requestId", "");
            inFlight_.insert(id);
            addresses_[id] = params.value("request", Json::object()).value("url", "");
            lastActivity_ = Clock::now();
        } else if (method == "Network.responseReceivedExtraInfo") {
            // The raw answer, Set-Cookie included (the interception never shows it).
            KeepCookies(params.value("headers", Json::object()),
                        addresses_[params.value("requestId", "")]);
        } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
            inFlight_.erase(params.value("requestId", ""));
            lastActivity_ = Clock::now();
        } else if (method == "Page.loadEventFired") {
            loaded_ = true;
            lastActivity_ = Clock::now();
        } else if (method == "Inspector.targetCrashed" || method == "Target.detachedFromTarget") {
            crashed_ = true;
        }
    }

    void Paused(const Json& params) {
        const std::string id = params.value("requestId", "");
        const Json request = params.value("request", Json::object());
        const std::string url = request.value("url", "");
        const std::string type = params.value("resourceType", "");
        if (type == "Image") {
            AddPicture(url);
            Fulfil(id, "image/gif", kPixelGif);
            return;
        }
        if (type == "Media") {
            // Sound and video are no pictures, and may be long.
            connection_.Post("Fetch.failRequest",
                             {{"requestId", id}, {"errorReason", "BlockedByClient"}}, session_);
            return;
        }
        if (type == "Document" && !served_ && params.value("frameId", "") == targetId_) {
            // The page as the scanner fetched it: the server is asked once.
            served_ = true;
            Fulfil(id, contentType_.empty() ? "text/html" : contentType_, Base64(*body_));
            return;
        }
        // Every other request of the page keeps the search's pace and manners.
        if (context_.policy) {
            context_.policy->Limiter().WaitTurn(platform::HostRateLimiter::HostKey(url),
                                                [this] { return Stopped(); });
        }
        std::map<std::string, std::string> headers;
        const Json sent = request.value("headers", Json::object());
        for (const auto& [name, value] : sent.items()) {
            if (value.is_string()) {
                headers[name] = value.get<std::string>();
            }
        }
        if (!context_.agent.empty()) {
            headers["User-Agent"] = context_.agent;
        }
        for (const std::string& line : context_.headers) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                headers[line.substr(0, colon)] =
                    std::string(platform::TrimBlanks(std::string_view(line).substr(colon + 1)));
            }
        }
        if (context_.policy) {
            std::string browsers;
            for (auto it = headers.begin(); it != headers.end();) {
                if (platform::AsciiEqualFolded(it->first, "Cookie")) {
                    browsers = it->second;
                    it = headers.erase(it);
                } else {
                    ++it;
                }
            }
            const std::string cookies =
                MergedCookies(browsers, context_.policy->Cookies().HeaderFor(url));
            if (!cookies.empty()) {
                headers["Cookie"] = cookies;
            }
        }
        Json entries = Json::array();
        for (const auto& [name, value] : headers) {
            entries.push_back({{"name", name}, {"value", value}});
        }
        connection_.Post("Fetch.continueRequest", {{"requestId", id}, {"headers", entries}},
                         session_);
    }

    // The cookies that an answer of the page set go to the search's jar, so
    // that the scanner and the bar send them too.
    void KeepCookies(const Json& headers, const std::string& url) {
        if (!context_.policy || url.empty()) {
            return;
        }
        std::vector<std::string> setCookies;
        for (const auto& [name, value] : headers.items()) {
            if (!platform::AsciiEqualFolded(name, "Set-Cookie") || !value.is_string()) {
                continue;
            }
            // Several cookies come in one value, a line each.
            const std::string lines = value.get<std::string>();
            std::size_t start = 0;
            while (start < lines.size()) {
                const std::size_t end = std::min(lines.find('\n', start), lines.size());
                if (end > start) {
                    setCookies.push_back(lines.substr(start, end - start));
                }
                start = end + 1;
            }
        }
        if (!setCookies.empty()) {
            context_.policy->Cookies().Store(setCookies, url);
        }
    }

    void AuthRequired(const Json& params) {
        const std::string id = params.value("requestId", "");
        const Json challenge = params.value("authChallenge", Json::object());
        Json response{{"response", "CancelAuth"}};
        if (challenge.value("source", "") == "Proxy" && !context_.proxy.user.empty()) {
            response = {{"response", "ProvideCredentials"},
                        {"username", context_.proxy.user},
                        {"password", context_.proxy.password}};
        } else if (challenge.value("source", "") == "Server" && !context_.userName.empty() &&
                   !context_.credentialsOrigin.empty() &&
                   platform::AsciiEqualFolded(challenge.value("origin", ""),
                                              context_.credentialsOrigin)) {
            // The user's credentials go to the start server only.
            response = {{"response", "ProvideCredentials"},
                        {"username", context_.userName},
                        {"password", context_.password}};
        }
        connection_.Post("Fetch.continueWithAuth",
                         {{"requestId", id}, {"authChallengeResponse", response}}, session_);
    }

    void Fulfil(const std::string& id, const std::string& type, const std::string& base64) {
        connection_.Post(
            "Fetch.fulfillRequest",
            {{"requestId", id},
             {"responseCode", 200},
             {"responseHeaders", Json::array({{{"name", "Content-Type"}, {"value", type}}})},
             {"body", base64}},
            session_);
    }

    void AddPicture(const std::string& url) {
        if (IsWebAddress(url) && seen_.insert(url).second) {
            pictures_.push_back(url);
        }
    }

    const platform::RequestContext& context_;
    DevToolsConnection& connection_;
    const std::function<bool()>& cancelled_;
    std::string targetId_;
    std::string session_;
    std::string problem_;
    const std::string* body_ = nullptr;
    std::string contentType_;
    bool served_ = false;
    bool loaded_ = false;
    bool crashed_ = false;
    std::set<std::string> inFlight_;
    std::map<std::string, std::string> addresses_;  // by request id
    Clock::time_point lastActivity_ = Clock::now();
    std::chrono::seconds budget_{0};
    Clock::time_point deadline_ = Clock::now();
    std::vector<std::string> pictures_;  // in the order met
    std::set<std::string> seen_;
};

}  // namespace

bool IsRenderable(const std::string& contentType) {
    for (std::size_t at = 0; at + 4 <= contentType.size(); ++at) {
        if (platform::AsciiEqualFolded(std::string_view(contentType).substr(at, 4), "html")) {
            return true;
        }
    }
    return false;
}

RenderedPage RenderPage(const platform::RequestContext& context, const std::string& url,
                        const std::string& body, const std::string& contentType,
                        const std::function<bool()>& cancelled) {
    RenderedPage page;
    page.body = body;
    if (!context.browser) {
        return page;
    }
    Browser& browser = *context.browser;
    Browser::Turn turn = browser.TakeTurn(cancelled);
    if (!turn.connection) {
        page.note = turn.note;
        return page;
    }
    PageRender render(context, *turn.connection, cancelled);
    const std::string shown = MaskUrlPasswords(url);
    // A browser that went while idle was started again for this page.
    const std::string restarted = turn.note.empty() ? "" : shown + ": " + turn.note + "; ";
    bool settled = false;
    if (render.Open(browser.Options().budget)) {
        settled = render.Load(url, body, contentType);
        if (!(cancelled && cancelled()) && !render.Crashed()) {
            std::string rendered = render.Collect();
            if (!rendered.empty()) {
                page.body = std::move(rendered);
                page.rendered = true;
            }
        }
    }
    const bool crashed = render.Crashed() && !(cancelled && cancelled());
    if (!crashed) {
        render.Close();
    }
    if (cancelled && cancelled()) {
        return page;
    }
    if (crashed) {
        page.note = restarted + shown + ": " + browser.Crashed(turn.generation);
    } else if (!settled) {
        page.note = restarted + shown + ": rendering: " + render.Problem();
    } else if (!restarted.empty()) {
        page.note = restarted.substr(0, restarted.size() - 2);
    }
    return page;
}

}  // namespace korvel::scanner::render
