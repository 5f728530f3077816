#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "core/rows/PictureRows.h"

namespace korvel::cli {

// Prints the picture rows of `korvel-cli scan` on stdout as they become
// final, so that a reader of the output sees them while the scan goes on:
// without downloads a row once its size is known, with downloads once it is
// downloaded or failed. The rest follow in list order at the end. A row is
// printed once: tab-separated ID, URL, size, save path and state, or as a
// "Row" JSON object. Main thread.
class RowPrinter : public core::PictureRowsObserver {
public:
    RowPrinter(bool events, bool downloads) : events_(events), downloads_(downloads) {}

    void RowAdded(std::size_t index, const core::PictureRow& row) override;
    void RowChanged(std::size_t index, const core::PictureRow& row) override;

    // Prints the rows of `rows` not printed yet, in their order.
    void PrintRest(const std::vector<core::PictureRow>& rows);

private:
    bool Final(const core::PictureRow& row) const;
    void Print(const core::PictureRow& row);

    const bool events_;
    const bool downloads_;
    std::set<std::uint64_t> printed_;
};

}  // namespace korvel::cli
