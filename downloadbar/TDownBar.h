#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "downloadbar/GaugeState.h"
#include "downloadbar/GaugeView.h"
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

    static constexpr int kDefaultWidth = 150;
    static constexpr int kDefaultHeight = 17;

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
    int HttpServerPort() const { return httpServerPort_; }
    void SetHttpServerPort(int value) { httpServerPort_ = value; }
    bool HttpIsProxy() const { return httpIsProxy_; }
    void SetHttpIsProxy(bool value) { httpIsProxy_ = value; }
    const std::string& HttpProxyHost() const { return httpProxyHost_; }
    void SetHttpProxyHost(std::string value) { httpProxyHost_ = std::move(value); }
    int HttpProxyPort() const { return httpProxyPort_; }
    void SetHttpProxyPort(int value) { httpProxyPort_ = value; }
    const std::string& HttpProxyUserName() const { return httpProxyUserName_; }
    void SetHttpProxyUserName(std::string value) { httpProxyUserName_ = std::move(value); }
    const std::string& HttpProxyPassWord() const { return httpProxyPassWord_; }
    void SetHttpProxyPassWord(std::string value) { httpProxyPassWord_ = std::move(value); }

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
    std::chrono::milliseconds ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(std::chrono::milliseconds value);
    // An HTML answer (text/html) for an address that names no page, such as
    // an error page served for a picture, fails the download. On by default.
    bool RefuseHtmlAnswers() const { return refuseHtmlAnswers_; }
    void SetRefuseHtmlAnswers(bool value) { refuseHtmlAnswers_ = value; }

    // Stores the arguments in their properties (port 0 stores 80, proxy
    // port 0 stores 8080) and downloads.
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

    // Why the last download failed (empty after a success). Never holds a password.
    const std::string& LastError() const { return lastError_; }

private:
    TransferReport MakeReport();
    void ChangeGauge(const std::function<void(GaugeState&)>& change);

    mutable std::mutex gaugeMutex_;
    GaugeState gauge_;
    GaugeView* view_ = nullptr;
    std::atomic<bool> stop_{false};
    TProgressEvent onProgress_;
    std::chrono::milliseconds readTimeout_{60000};
    bool refuseHtmlAnswers_ = true;
    std::string lastError_;

    std::string httpServerFileName_;
    std::string localFileName_;
    int httpServerPort_ = 80;
    bool httpIsProxy_ = false;
    std::string httpProxyHost_;
    int httpProxyPort_ = 8080;
    std::string httpProxyUserName_;
    std::string httpProxyPassWord_;

    std::string ftpServerHost_;
    int ftpServerPort_ = 21;
    std::string ftpUserName_;
    std::string ftpPassWord_;
    std::string ftpServerDir_ = "\\";
    std::string ftpServerFileName_;
};

}  // namespace korvel::downloadbar
