/*
 * Names each row state for text; a value outside the three enumerators falls through the switch
 * and reads "pending".
 */
#include "core/rows/PictureRow.h"

namespace korvel::core {

const char* RowStateName(RowState state) {
    switch (state) {
        case RowState::rowPending:
            return "pending";
        case RowState::rowDownloaded:
            return "downloaded";
        case RowState::rowFailed:
            return "failed";
    }
    return "pending";
}

}  // namespace korvel::core
