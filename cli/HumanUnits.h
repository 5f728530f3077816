#pragma once

#include <cstdint>
#include <string>

namespace korvel::cli {

// "12.3 MiB", "512 B": a size for people to read (units of 1024).
std::string HumanBytes(double bytes);
// "1:05:09", "3:07", "42 s".
std::string HumanSeconds(std::int64_t seconds);

}  // namespace korvel::cli
