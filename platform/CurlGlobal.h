#pragma once

namespace korvel::platform {

// Initialises libcurl once for the whole process, before the first handle
// is made. Safe to call from any thread, any number of times.
void EnsureCurlInitialized();

}  // namespace korvel::platform
