#pragma once

#include <cstddef>
#include <string>

namespace korvel::core {

// Where a picture goes when the save folder keeps the site's folders, as
// mirrors do: the save folder, then the URL's host (with a port other than
// the scheme's own) and the folders of its path, then the file name that
// the flat folder would use.
struct KeptFolderPath {
    std::string folder;  // save folder + "/" + host + "/" + path folders
    std::string name;    // the file name inside `folder`
    std::string error;   // not empty: the URL gives no usable path, and why
};

// File systems' limits that every kept name and path stays within, with
// room left for a "(n)" that tells equal names apart.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxPathBytes = 4095;

// The kept-folder path of `url` under `saveFolder`. Names stay safe
// whatever the URL holds: no user name or password, "." and ".." segments
// resolved within the host's folder, empty segments dropped, control
// characters written as %XX, a name longer than the file system takes
// shortened with a hash of the whole (keeping its extension), and folders
// folded into one hashed folder when the whole path would pass the limit.
// A folder on the way that is a link (it could lead anywhere) is an error.
KeptFolderPath KeptFolderPathFor(const std::string& saveFolder, const std::string& url);

}  // namespace korvel::core
