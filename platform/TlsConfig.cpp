#include "TlsConfig.h"

#include <mutex>
#include <utility>

namespace korvel::platform {

namespace {
std::mutex caMutex;
// Guarded by caMutex, so any thread may set the CA path or read a copy of it.
std::string caFile;
}  // namespace

void SetCaFile(std::string path) {
    std::lock_guard lock(caMutex);
    caFile = std::move(path);
}

std::string CaFile() {
    std::lock_guard lock(caMutex);
    return caFile;
}

}  // namespace korvel::platform
