// The pixel minimum's rule: which rows it skips, how the passes and the
// list then treat them, and the reason it gives.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/downloads/PassRules.h"
#include "core/engine/MainThread.h"
#include "core/rows/ReasonCode.h"
#include "core/rows/RowStatus.h"
#include "core/settings/MemorySettings.h"

namespace korvel::core {
namespace {

struct PixelCase {
    const char* name;
    std::uint32_t width, height;  // of the picture; 0 while unknown
    PixelMinimum minimum;
    bool skipped;
};

void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

class PixelRuleTest : public ::testing::TestWithParam<PixelCase> {};

const PixelCase kCases[] = {
    {"LargerOnBothSides", 800, 600, {640, 480}, false},
    {"ExactlyTheMinimum", 640, 480, {640, 480}, false},
    {"OnePixelNarrower", 639, 1000, {640, 480}, true},
    {"OnePixelLower", 1000, 479, {640, 480}, true},
    {"WidthOnlyAsked", 100, 1, {100, 0}, false},
    {"HeightOnlyAsked", 5000, 99, {0, 100}, true},
    {"UnknownDimensions", 0, 0, {640, 480}, false},
    {"NoMinimum", 1, 1, {0, 0}, false},
};

TEST_P(PixelRuleTest, SkipsOnlyWhatIsKnownToBeSmaller) {
    const PixelCase& c = GetParam();
    PictureRow row;
    row.url = "http://example.com/a.jpg";
    row.sizeText = "500000";
    row.width = c.width;
    row.height = c.height;
    ApplyPixelMinimum(row, c.minimum);
    EXPECT_EQ(row.belowPixels, c.skipped);
    EXPECT_EQ(row.state, RowState::rowPending);
    EXPECT_EQ(StatusOf(row, 0), c.skipped ? RowStatus::skipped : RowStatus::pending);
    EXPECT_EQ(AwaitsDownload(row, 0), !c.skipped);
    if (c.skipped) {
        EXPECT_EQ(ClassifyReason(row.reason).code, ReasonCode::tooFewPixels) << row.reason;
        EXPECT_NE(row.reason.find(std::to_string(c.width) + "x" + std::to_string(c.height)),
                  std::string::npos)
            << row.reason;
    } else {
        EXPECT_TRUE(row.reason.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PixelRuleTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A failed row keeps its own reason: the pixels do not make it pending.
TEST(PixelRuleTest, LeavesAFailedRowAsItIs) {
    PictureRow row;
    row.state = RowState::rowFailed;
    row.reason = "http://example.com/a.jpg: HTTP status 404 Not Found";
    row.width = 1;
    row.height = 1;
    ApplyPixelMinimum(row, {100, 100});
    EXPECT_FALSE(row.belowPixels);
    EXPECT_EQ(row.state, RowState::rowFailed);
    EXPECT_EQ(ClassifyReason(row.reason).code, ReasonCode::httpStatus);
}

// A pass does not take a row skipped for its pixels, even with no byte
// minimum at all.
TEST(PixelRuleTest, APassLeavesASkippedRowPending) {
    Dispatcher dispatcher;
    PictureRows rows(dispatcher);
    PictureRow row;
    row.url = "http://example.com/a.jpg";
    row.sizeText = "500000";
    row.width = 10;
    row.height = 10;
    ApplyPixelMinimum(row, {20, 20});
    const auto key = rows.Add(row);
    EXPECT_FALSE(RowToDownload(rows, key, 0).has_value());
    EXPECT_EQ(rows.Get(key)->state, RowState::rowPending);
}

// Negative or missing settings admit any picture.
TEST(PixelRuleTest, ReadsTheMinimumFromTheSettings) {
    MemorySettings settings;
    EXPECT_FALSE(ReadPixelMinimum(settings).Any());
    settings.WriteString(Settings::kSection, Settings::kMinWidth, "-5");
    settings.WriteString(Settings::kSection, Settings::kMinHeight, "300");
    const PixelMinimum minimum = ReadPixelMinimum(settings);
    EXPECT_EQ(minimum.width, 0U);
    EXPECT_EQ(minimum.height, 300U);
    EXPECT_TRUE(minimum.Any());
}

}  // namespace
}  // namespace korvel::core
