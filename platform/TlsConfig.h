#pragma once

#include <string>

namespace korvel::platform {

// Where TLS peers are verified from: the system's CA store by default, or a
// PEM file named by the user (korvel-cli --cacert). Every TLS connection of
// the program (page fetches, downloads, size requests) reads it.
void SetCaFile(std::string path);
std::string CaFile();

}  // namespace korvel::platform
