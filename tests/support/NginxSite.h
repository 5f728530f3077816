#pragma once

#include <memory>
#include <string>

#include "tests/support/Nginx.h"

namespace korvel::test {

// A fresh temporary folder holding a site folder, served by a real nginx,
// and an empty save folder; all of it goes when the site does.
class NginxSite {
public:
    explicit NginxSite(const std::string& prefix);
    ~NginxSite();
    NginxSite(const NginxSite&) = delete;
    NginxSite& operator=(const NginxSite&) = delete;

    // The temporary folder that holds the site and save folders.
    const std::string& Folder() const { return folder_; }
    // The folder nginx serves as "/".
    const std::string& Root() const { return root_; }
    const std::string& Save() const { return save_; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const { return nginx_->Url(path); }
    // Writes `body` as `path` ("/img/a.jpg") of the site, making its folders.
    void Add(const std::string& path, const std::string& body) const;

private:
    std::string folder_, root_, save_;
    std::unique_ptr<Nginx> nginx_;
};

}  // namespace korvel::test
