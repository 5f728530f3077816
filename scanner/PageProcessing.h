#pragma once

#include <string>

#include "scanner/CrackUrl.h"

namespace korvel::scanner {

class TImpl;
class THttpDwnld;
class THttpGet;

// Makes ProcessReceivedPage the scanner's page processor. The THttpScan
// constructor calls it.
void InstallPageProcessor(TImpl& Impl);

// Handles a page received with status 200: fires OnPageReceived, reads the
// head when OnMetaTag is assigned (title, head tags, meta refresh), then
// finds the page's links and hands each to ProcessFoundLink. A fetched
// robots.txt reports itself as a found link.
void ProcessReceivedPage(TImpl& Impl, THttpDwnld& Sender, THttpGet& Page);

// Fires OnMetaTag for the title and each complete head tag of the page and
// follows a meta refresh.
void ProcessPageHead(TImpl& Impl, THttpGet& Page);

// Finds the links of a page (or, unless Classic, of a style sheet) and hands
// each to ProcessFoundLink, read in the page's encoding (TPageEncoding); a
// base href first becomes the page's address for the rest of the page. Ends early when the scan is
// stopped, and when the page has given MaxLinksPerPage new links: the rest are dropped with one
// message naming the page and the cap.
void CollectPageLinks(TImpl& Impl, THttpGet& Page, TCrackUrl& LinkUrl);

// The message of a page whose links went past the cap.
std::string TooManyLinksMessage(const std::string& PageUrl, int MaxLinksPerPage);

}  // namespace korvel::scanner
