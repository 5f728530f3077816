#pragma once

#include "platform/TlsConfig.h"

namespace korvel::core {

// The CA certificates (a PEM file) that verify the TLS peers of every
// later request of the process: korvel-cli's --cacert.
using platform::SetCaFile;

}  // namespace korvel::core
