#include "cli/RowPrinter.h"

#include <cstdio>

#include "cli/Terminal.h"
#include "core/engine/ScanEngine.h"
#include "core/settings/IntegerText.h"

namespace korvel::cli {

namespace {

// A whole number as a number; null for a text that is none (a size not
// known yet, "-1" for an answer without a length).
nlohmann::ordered_json Number(const std::string& text) {
    const auto value = core::ParseDecimal(core::TrimBlanks(text));
    if (!value || *value < 0) {
        return nullptr;
    }
    return *value;
}

}  // namespace

nlohmann::ordered_json RowJson(const core::PictureRow& row, bool event) {
    nlohmann::ordered_json object;
    if (event) {
        object["event"] = "Row";
    }
    object["ID"] = Number(row.id);
    object["Url"] = core::MaskUrlPasswords(row.url);
    object["Size"] = Number(row.sizeText);
    // In pixels, as the first bytes told them; null when unknown.
    object["Width"] = row.width != 0 ? nlohmann::ordered_json(row.width) : nullptr;
    object["Height"] = row.height != 0 ? nlohmann::ordered_json(row.height) : nullptr;
    object["SavePath"] = row.savePath;
    object["State"] = core::RowStateName(row.state);
    // A pending row skipped for its pixels says so, as a failed one says why.
    if (row.state == core::RowState::rowFailed || row.belowPixels) {
        object["Reason"] = row.reason;
    }
    // A thumbnail names the full-size picture it stands for.
    if (!row.fullSizeUrl.empty()) {
        object["FullSize"] = core::MaskUrlPasswords(row.fullSizeUrl);
    }
    // --skip-duplicates: the kept file whose bytes the row's picture repeats.
    if (!row.duplicateOf.empty()) {
        object["DuplicateOf"] = row.duplicateOf;
    }
    return object;
}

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
    std::string line;
    if (format_ == RowFormat::tabs) {
        // A password written in the address is shown as "***"; the row
        // keeps the real address for its download.
        line = row.id + "\t" + core::MaskUrlPasswords(row.url) + "\t" + row.sizeText + "\t" +
               row.savePath + "\t" + core::RowStateName(row.state);
        if (!row.duplicateOf.empty()) {
            line += "\tduplicate of " + row.duplicateOf;
        }
    } else {
        // Bytes that are not UTF-8 (a URL may carry any) are replaced.
        line = RowJson(row, format_ == RowFormat::events)
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    Terminal::Instance().Line(stdout, line);
}

}  // namespace korvel::cli
