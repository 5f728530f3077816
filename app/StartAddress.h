#pragma once

#include <QString>

namespace korvel::app {

// Whether the address box's text can start a search: an http or https
// address with a host, once "http://" is put in front of a text without a
// scheme. A text that names another scheme ("ftp://…", "mailto:…", "htp:/…")
// is refused rather than read as a host; "host:8080/path" is a host and a
// port, not a scheme.
bool StartAddressAccepted(const QString& text);

}  // namespace korvel::app
