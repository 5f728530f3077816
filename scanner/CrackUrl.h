#pragma once

#include <string>

#include "scanner/ScanTypes.h"

namespace korvel::scanner {

// One URL split into its components, plus the three values the crawl's
// filters derive from them. Created empty and cracked again and again: each
// Crack overwrites every field.
class TCrackUrl : public TObject {
public:
    // Splits Url; fills every field and returns Valid. LocalRoot is a folder
    // for LocalFileName, or empty.
    bool Crack(const std::string& Url, const std::string& LocalRoot);
    // The text passed to the last Crack, unchanged.
    const std::string& GetUrl() const { return Url; }

    std::string ExtraInfo;      // query and/or fragment, with its leading "?" or "#"
    std::string HostName;       // as written in the URL
    std::string Password;       // embedded in the URL, else empty
    int Port = 0;               // written port, else the scheme's default
    std::string Scheme;         // at most 20 characters
    std::string Url;            // exactly as passed to Crack
    std::string LocalFileName;  // local file for the page; empty without a root
    std::string UrlPath;        // from the first "/" on, without ExtraInfo
    std::string Directory;      // directory of UrlPath, always ending in "/"
    std::string UserName;       // embedded in the URL, else empty
    std::string Domain;         // last two labels of HostName (see Crack)
    bool Valid = false;         // the last Crack succeeded
};

// 1-based position of the last Ch in S; 0 when there is none.
int LastCharPos(char Ch, const std::string& S);
// Replaces every From in S by To.
void ReplaceChar(char From, char To, std::string& S);
// A host-plus-path string as a file under Folder: "h/a/b/" under "/cache"
// gives "/cache/h/a/b/index.html". Folder must not be empty.
std::string UrlPathToLocalFile(const std::string& Folder, const std::string& HostAndPath);

}  // namespace korvel::scanner
