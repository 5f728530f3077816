#include "app/StartAddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace korvel::app {

bool StartAddressAccepted(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    // A scheme is letters before ":" that no port number follows.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
    const QRegularExpressionMatch named = scheme.match(trimmed);
    QString address = trimmed;
    if (named.hasMatch()) {
        const QString name = named.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https")) {
            return false;
        }
    } else if (!trimmed.contains(QLatin1String("://"))) {
        address = QStringLiteral("http://") + trimmed;
    }
    // A text such as "://x" gets no prefix and no scheme; the scheme test below refuses it.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace korvel::app
