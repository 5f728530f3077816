#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/rows/PictureRows.h"

namespace korvel::cli {

// How rows are printed: tab-separated fields; "Row" objects among the
// scanner's events (--events); or JSON objects alone (--json).
enum class RowFormat { tabs, events, json };

// A row as JSON, numbers as numbers: ID, Url, Size (null while unknown),
// SavePath, State, Reason for a failed row, FullSize for a thumbnail (the
// URL of its full-size picture) and DuplicateOf (the kept file) for a row
// whose picture was not kept again (--skip-duplicates); "event": "Row" first among
// the events.
nlohmann::ordered_json RowJson(const core::PictureRow& row, bool event);

// Prints the picture rows of `korvel-cli scan` on stdout as they become
// final, so that a reader of the output sees them while the scan goes on:
// without downloads a row once its size is known, with downloads once it is
// downloaded or failed. The rest follow in list order at the end. A row is
// printed once: tab-separated ID, URL, size, save path and state (and
// "duplicate of PATH" for a picture not kept again), or as a JSON object. Main thread.
class RowPrinter : public core::PictureRowsObserver {
public:
    RowPrinter(RowFormat format, bool downloads) : format_(format), downloads_(downloads) {}

    void RowAdded(std::size_t index, const core::PictureRow& row) override;
    void RowChanged(std::size_t index, const core::PictureRow& row) override;

    // Prints the rows of `rows` not printed yet, in their order.
    void PrintRest(const std::vector<core::PictureRow>& rows);

private:
    bool Final(const core::PictureRow& row) const;
    void Print(const core::PictureRow& row);

    const RowFormat format_;
    const bool downloads_;
    std::set<std::uint64_t> printed_;
};

}  // namespace korvel::cli
