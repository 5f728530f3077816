#pragma once

namespace korvel::scanner {

// Lets up to Count page fetches to one server run at once; called with every
// value the scanner accepts for ConcurrentDownloads.
//
// Nothing has to be raised here: every fetch has a transfer and connection of
// its own (no pool shared between fetches, so no per-server cap applies),
// which already lets any number of fetches reach one server together. The
// function stays so that callers state the limit they rely on.
void RaiseConnectionLimits(int Count);

}  // namespace korvel::scanner
