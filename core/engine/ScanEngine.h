#pragma once

#include "scanner/HttpScan.h"
#include "scanner/ScanTypes.h"
#include "scanner/UrlMasking.h"

// The scanner as the front ends see it: its component with its events,
// its scope settings, and the masking of passwords in what it reports.
namespace korvel::core {

using scanner::THttpScan;
using scanner::TLinkReport;
using scanner::TLinkScan;
using scanner::TObject;
using scanner::TProxyType;

// `text` with the password of every URL in it replaced, for messages and
// logs.
using scanner::MaskUrlPasswords;

}  // namespace korvel::core
