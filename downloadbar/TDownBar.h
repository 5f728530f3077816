#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "downloadbar/ContentHash.h"
#include "downloadbar/DownBarSettings.h"
#include "downloadbar/FileProvenance.h"
#include "downloadbar/GaugeState.h"
#include "downloadbar/GaugeView.h"
#include "downloadbar/KeptConnections.h"
#include "downloadbar/TransferReport.h"

namespace korvel::downloadbar {

// The download bar: downloads one file over HTTP (resuming a partial local
// file, directly or through a proxy) or FTP, and keeps the state of the
// progress gauge that shows it. The download runs on the caller's thread
// from start to end; the gauge is shown by a GaugeView, which hears of
// every change on that thread. Stop may be called from any thread.
//
// Properties are set before a download, on the thread that runs it.
class TDownBar {
public:
    // Bytes received so far in this call and the number expected.
    using TProgressEvent = std::function<void(std::int64_t Position, std::int64_t Max)>;

    static constexpr int kDefaultWidth = GaugeView::kDefaultWidth;
    static constexpr int kDefaultHeight = GaugeView::kDefaultHeight;

    explicit TDownBar(GaugeView* view = nullptr);
    TDownBar(const TDownBar&) = delete;
    TDownBar& operator=(const TDownBar&) = delete;

    std::string Version() const { return "1.00"; }

    // The view that shows the gauge (none by default); set it while idle.
    void SetGaugeView(GaugeView* view);
    GaugeState Gauge() const;

    TGaugeKind Kind() const { return Gauge().kind; }
    void SetKind(TGaugeKind value);
    bool ShowText() const { return Gauge().showText; }
    void SetShowText(bool value);
    TBorderStyle BorderStyle() const { return Gauge().borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    TColor ForeColor() const { return Gauge().foreColor; }
    void SetForeColor(TColor value);
    TColor BackColor() const { return Gauge().backColor; }
    void SetBackColor(TColor value);

    const TProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TProgressEvent handler) { onProgress_ = std::move(handler); }

    const std::string& HttpServerFileName() const { return httpServerFileName_; }
    void SetHttpServerFileName(std::string value) { httpServerFileName_ = std::move(value); }
    const std::string& LocalFileName() const { return localFileName_; }
    void SetLocalFileName(std::string value) { localFileName_ = std::move(value); }
    // What the search's size request learned of HttpServerFileName (the
    // address its redirects ended at, validators, length), or none: with it
    // the download asks with one GET and no HEAD. Set it with the address.
    const std::optional<FileProvenance>& Remote() const { return remote_; }
    void SetRemote(std::optional<FileProvenance> value) { remote_ = std::move(value); }
    // The connection settings as one record; the properties below are
    // views of it. A read time-out of 0 or less keeps the previous one.
    const TDownBarSettings& Settings() const { return settings_; }
    void SetSettings(const TDownBarSettings& value);
    int HttpServerPort() const { return settings_.HttpServerPort; }
    void SetHttpServerPort(int value) { settings_.HttpServerPort = value; }
    bool HttpIsProxy() const { return settings_.HttpIsProxy; }
    void SetHttpIsProxy(bool value) { settings_.HttpIsProxy = value; }
    const std::string& HttpProxyHost() const { return settings_.Context.proxy.host; }
    void SetHttpProxyHost(std::string value) { settings_.Context.proxy.host = std::move(value); }
    int HttpProxyPort() const { return settings_.Context.proxy.port; }
    void SetHttpProxyPort(int value) { settings_.Context.proxy.port = value; }
    const std::string& HttpProxyUserName() const { return settings_.Context.proxy.user; }
    void SetHttpProxyUserName(std::string value) {
        settings_.Context.proxy.user = std::move(value);
    }
    const std::string& HttpProxyPassWord() const { return settings_.Context.proxy.password; }
    void SetHttpProxyPassWord(std::string value) {
        settings_.Context.proxy.password = std::move(value);
    }
    // The request context of the settings (a search's, whole); the bar's
    // own options stay as they are.
    const platform::RequestContext& RequestContext() const { return settings_.Context; }
    void SetRequestContext(platform::RequestContext value) { settings_.Context = std::move(value); }

    const std::string& FtpServerHost() const { return ftpServerHost_; }
    void SetFtpServerHost(std::string value) { ftpServerHost_ = std::move(value); }
    int FtpServerPort() const { return ftpServerPort_; }
    void SetFtpServerPort(int value) { ftpServerPort_ = value; }
    const std::string& FtpUserName() const { return ftpUserName_; }
    void SetFtpUserName(std::string value) { ftpUserName_ = std::move(value); }
    const std::string& FtpPassWord() const { return ftpPassWord_; }
    void SetFtpPassWord(std::string value) { ftpPassWord_ = std::move(value); }
    const std::string& FtpServerDir() const { return ftpServerDir_; }
    void SetFtpServerDir(std::string value) { ftpServerDir_ = std::move(value); }
    const std::string& FtpServerFileName() const { return ftpServerFileName_; }
    void SetFtpServerFileName(std::string value) { ftpServerFileName_ = std::move(value); }

    // How long a download waits for the next byte before it fails (60 s).
    std::chrono::milliseconds ReadTimeout() const { return settings_.ReadTimeout; }
    void SetReadTimeout(std::chrono::milliseconds value);
    // An HTML answer (text/html) for an address that names no page, such as
    // an error page served for a picture, fails the download. On by default.
    bool RefuseHtmlAnswers() const { return settings_.RefuseHtmlAnswers; }
    void SetRefuseHtmlAnswers(bool value) { settings_.RefuseHtmlAnswers = value; }

    // Stores the arguments in their properties, the proxy as the context's
    // (port 0 stores 80, proxy port 0 stores 8080), and downloads.
    bool HttpDownLoad(const std::string& HttpServerFileName, const std::string& LocalFileName,
                      int HttpServerPort, bool HttpIsProxy, const std::string& HttpProxyHost,
                      int HttpProxyPort, const std::string& HttpProxyUserName,
                      const std::string& HttpProxyPassWord);
    // Downloads HttpServerFileName into LocalFileName, resuming the local
    // file (with If-Range when the version it holds is known). True only
    // when the file holds the length that the GET announced.
    bool HttpIsDownLoad();

    // Stores the arguments (port 0 stores 21, an empty directory "\") and downloads.
    bool FtpDownLoad(const std::string& FtpServerHost, const std::string& FtpUserName,
                     const std::string& FtpPassWord, int FtpServerPort,
                     const std::string& FtpServerDir, const std::string& FtpServerFileName,
                     const std::string& LocalFileName);
    // Downloads FtpServerFileName from FtpServerDir into a fresh LocalFileName.
    bool FtpIsDownLoad();

    // Makes a running download end with false at its next step.
    void Stop() { stop_.store(true); }
    // A stop shared by every bar of a download pass (none by default): once
    // it holds, a running download ends at its next step and a new one
    // fails at once, so one Stop per bar and the flag end the whole pass.
    // The flag must outlive the downloads that read it.
    void SetPassCancel(const std::atomic<bool>* cancel) { passCancel_.store(cancel); }

    // Why the last download failed (empty after a success). Never holds a password.
    const std::string& LastError() const { return lastError_; }
    // What the last successful HTTP download left in its file: its SHA-256
    // and length, and whether it wrote them (see SavedContent); empty after
    // a failure and after FTP.
    const SavedContent& LastContent() const { return lastContent_; }

private:
    TransferReport MakeReport();
    // A transfer's start: clears the bar's own stop, then takes the pass's.
    void ArmStop();
    void ChangeGauge(const std::function<void(GaugeState&)>& change);

    mutable std::mutex gaugeMutex_;
    GaugeState gauge_;
    GaugeView* view_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<const std::atomic<bool>*> passCancel_{nullptr};
    TProgressEvent onProgress_;
    std::string lastError_;
    SavedContent lastContent_;

    // Connections of the last HTTP downloads that their servers keep open.
    KeptConnections kept_;
    std::string httpServerFileName_;
    std::string localFileName_;
    std::optional<FileProvenance> remote_;
    TDownBarSettings settings_;

    std::string ftpServerHost_;
    int ftpServerPort_ = 21;
    std::string ftpUserName_;
    std::string ftpPassWord_;
    std::string ftpServerDir_ = "\\";
    std::string ftpServerFileName_;
};

}  // namespace korvel::downloadbar
