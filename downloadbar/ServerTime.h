#pragma once

#include <string>

namespace korvel::downloadbar {

// Gives the file at `path` the modification time of an HTTP date (the
// server's Last-Modified), as wget does, so that a folder of pictures
// sorts by their own age. A date that cannot be read leaves the file as it
// is. Returns "" or why the time could not be set, naming the file.
std::string GiveServerTime(const std::string& path, const std::string& httpDate);

}  // namespace korvel::downloadbar
