#include "app/SizeText.h"

#include <QCoreApplication>

#include <iterator>

#include "core/settings/IntegerText.h"

namespace korvel::app {

// The unit letters are the same in every language the window speaks; the
// number is written the same way too, whatever the system's locale.
QString HumanSize(std::int64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

QString ExactSize(std::int64_t bytes) {
    return QCoreApplication::translate("korvel::app::SizeText", "%1 字节").arg(bytes);
}

QString HumanSpeed(double bytesPerSecond) {
    return QCoreApplication::translate("korvel::app::SizeText", "%1/s")
        .arg(HumanSize(static_cast<std::int64_t>(bytesPerSecond)));
}

std::optional<std::int64_t> PositiveSize(const std::string& sizeText) {
    const auto number = core::ParseDecimal(core::TrimBlanks(sizeText));
    if (!number || *number <= 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

}  // namespace korvel::app
