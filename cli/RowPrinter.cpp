#include "cli/RowPrinter.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/engine/ScanEngine.h"

namespace korvel::cli {

void RowPrinter::RowAdded(std::size_t, const core::PictureRow& row) {
    if (Final(row)) {
        Print(row);
    }
}

void RowPrinter::RowChanged(std::size_t, const core::PictureRow& row) {
    if (Final(row)) {
        Print(row);
    }
}

void RowPrinter::PrintRest(const std::vector<core::PictureRow>& rows) {
    for (const auto& row : rows) {
        Print(row);
    }
}

bool RowPrinter::Final(const core::PictureRow& row) const {
    if (row.state != core::RowState::rowPending) {
        return true;  // downloaded, or failed (also as it is listed)
    }
    return !downloads_ && !row.awaitingSize;
}

void RowPrinter::Print(const core::PictureRow& row) {
    if (!printed_.insert(row.key).second) {
        return;
    }
    // A password written in the address is shown as "***"; the row keeps
    // the real address for its download.
    const std::string url = core::MaskUrlPasswords(row.url);
    if (events_) {
        const nlohmann::json object = {{"event", "Row"},
                                       {"ID", row.id},
                                       {"Url", url},
                                       {"Size", row.sizeText},
                                       {"SavePath", row.savePath},
                                       {"State", core::RowStateName(row.state)}};
        // Bytes that are not UTF-8 (a URL may carry any) are replaced.
        std::printf("%s\n",
                    object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        std::printf("%s\t%s\t%s\t%s\t%s\n", row.id.c_str(), url.c_str(), row.sizeText.c_str(),
                    row.savePath.c_str(), core::RowStateName(row.state));
    }
    // A reader at the other end of a pipe sees each row at once.
    std::fflush(stdout);
}

}  // namespace korvel::cli
