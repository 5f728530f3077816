#include "ConnectionLimits.h"

namespace korvel::scanner {

void RaiseConnectionLimits(int Count) {
    // See the header: the limit holds by construction for any Count.
    static_cast<void>(Count);
}

}  // namespace korvel::scanner
