#pragma once

#include <string>

namespace korvel::core {

// The user's settings as the application reads them: one value per key,
// read anew at every use so that a change applies at the next use. The
// desktop program keeps them in Config.ini; the command line takes them from
// its options. Both read integers by the same rule (ReadIntegerText).
class Settings {
public:
    static constexpr const char* kSection = "Config";
    // The same section as start-up spells it when it makes a new file
    // ("[config]"); sections match in any case.
    static constexpr const char* kStartUpSection = "config";
    static constexpr const char* kSaveDirectory = "SaveDirectory";
    static constexpr const char* kImgSize = "ImgSize";
    static constexpr const char* kLevel = "Level";
    static constexpr const char* kUrl = "url";
    // The desktop window's last job file, offered at the next start while
    // the job is not finished.
    static constexpr const char* kLastJob = "LastJob";
    // Downloads at once; 1 (the default) downloads one file after another.
    static constexpr const char* kParallel = "Parallel";
    static constexpr int kMinParallel = 1;
    static constexpr int kMaxParallel = 16;
    // The desktop program's interface language: "en" or "zh" (the default).
    static constexpr const char* kLanguage = "Language";
    // 1: each picture goes below host/path/ of its URL inside the save
    // folder, as mirrors keep a site; 0 (the default): one flat folder.
    static constexpr const char* kKeepFolders = "KeepFolders";
    // Polite and authenticated crawling (CrawlSettings reads them): the
    // longest Retry-After pause kept, in seconds (60); requests per second
    // to one host (0: no limit); download bytes per second (0: no limit,
    // "200k" and "1m" allowed); robots.txt obeyed when 1; a cookies.txt to
    // send, and one to write the search's cookies to; the User-Agent (empty:
    // each request kind's own); extra header lines, separated by tabs.
    static constexpr const char* kRetryAfterCap = "RetryAfterCap";
    static constexpr const char* kRequestRate = "RequestRate";
    static constexpr const char* kLimitRate = "LimitRate";
    static constexpr const char* kRobotsObey = "RobotsObey";
    static constexpr const char* kCookiesFile = "CookiesFile";
    static constexpr const char* kSaveCookiesFile = "SaveCookiesFile";
    static constexpr const char* kUserAgent = "UserAgent";
    static constexpr const char* kHeaders = "Headers";
    // What one picture's download may take (the download bar reads them
    // through the search's policy): its most bytes (1 GiB; 0: no limit,
    // "k" and "m" allowed), the least bytes per second over the seconds of
    // MinimumRateTime (1k over 60; 0 in either: no minimum), and 1 to
    // continue partial files that the server gives no validator for.
    static constexpr const char* kPictureSizeLimit = "PictureSizeLimit";
    static constexpr const char* kMinimumRate = "MinimumRate";
    static constexpr const char* kMinimumRateTime = "MinimumRateTime";
    static constexpr const char* kResumeWithoutValidators = "ResumeWithoutValidators";
    // 1 (the default): a saved picture keeps the server's Last-Modified
    // time; 0: the time it was downloaded.
    static constexpr const char* kServerTimestamps = "ServerTimestamps";
    // 1: the classic search (only the classic link markup, no HEAD for
    // pictures without an extension); 0 (the default): every picture a
    // browser shows.
    static constexpr const char* kClassic = "Classic";
    // 1: of a srcset only its largest candidate; 0 (the default): every one.
    static constexpr const char* kLargestSrcsetOnly = "LargestSrcsetOnly";
    // 1: each page is rendered by a headless browser (pictures that scripts
    // add count); 0 (the default): pages are read as they come. RenderTime:
    // the seconds one page may take to settle (10); RenderPages: the pages
    // rendered at once (2).
    static constexpr const char* kRender = "Render";
    static constexpr const char* kRenderTime = "RenderTime";
    static constexpr const char* kRenderPages = "RenderPages";
    // Galleries. NextPages: the pages of one chain of "next page" links
    // followed at the depth of its first page (200; 0: next links count as
    // any other link). FullSizeOnly 1: a thumbnail that links to its
    // full-size picture is not listed, only that picture (0, the default:
    // both). MinWidth and MinHeight: the least width and height in pixels of
    // a picture downloaded, read from its first bytes (0: any). SkipDuplicates
    // 1: a picture whose bytes equal those of one already saved is not kept
    // again (0, the default: every picture is saved).
    static constexpr const char* kNextPages = "NextPages";
    static constexpr const char* kFullSizeOnly = "FullSizeOnly";
    static constexpr const char* kMinWidth = "MinWidth";
    static constexpr const char* kMinHeight = "MinHeight";
    static constexpr const char* kSkipDuplicates = "SkipDuplicates";
    // The desktop window's layout, restored at the next start: geometry,
    // the list's column widths and order, the splitter beside the list (all
    // Qt's own state in base64), the last picture type and whether the
    // preview panel shows.
    static constexpr const char* kWindowGeometry = "WindowGeometry";
    static constexpr const char* kListColumns = "ListColumns";
    static constexpr const char* kSplitter = "Splitter";
    static constexpr const char* kLastType = "LastType";
    static constexpr const char* kPreview = "Preview";
    // 1 (the default): once a download pass has completed, rows found later
    // (a later search's too) download by themselves; 0: only when the user
    // starts them ("开始下载", "download selected", retry).
    static constexpr const char* kAutoDownload = "AutoDownload";
    // 1: the desktop window offers a web address found on the clipboard when
    // it becomes active; 0 (the default): it does not look.
    static constexpr const char* kOfferClipboard = "OfferClipboard";
    // The seconds one page fetch may take before it fails as timed out (300).
    static constexpr const char* kPageTimeout = "PageTimeout";
    // 1 (the default): the list shows thumbnails of downloaded pictures; 0:
    // plain rows. The window's toggle, kept like the preview's.
    static constexpr const char* kThumbnails = "Thumbnails";

    virtual ~Settings() = default;

    // The value of `key` in `section` (names matched without regard to
    // case), or `fallback` when there is none. Any thread.
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const = 0;
    // Stores the value at once. Throws SettingsWriteError when refused.
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;

    // ReadString, then the integer reading rule.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;

    // Parallel as the download runner reads it at the start of each pass:
    // missing, not a number or below 1 gives 1; above kMaxParallel gives
    // kMaxParallel.
    int ParallelDownloads() const;
};

}  // namespace korvel::core
