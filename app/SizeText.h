#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::app {

// A number of bytes as people read it: "700 B", "4.9 KB", "12.3 MB"
// (units of 1024, one decimal).
QString HumanSize(std::int64_t bytes);
// The exact bytes: "12345678 字节" ("12345678 bytes").
QString ExactSize(std::int64_t bytes);
// A speed in bytes per second: "120.5 KB/s".
QString HumanSpeed(double bytesPerSecond);
// A row's size text ("5000", "-1", "0", "") as a number of bytes when it
// is one above 0; nothing for the texts the list shows as they are.
std::optional<std::int64_t> PositiveSize(const std::string& sizeText);

}  // namespace korvel::app
