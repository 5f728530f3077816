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
// message naming the page and the cap. The page's next links and the
// pictures its links wrap are read first (TPageAnchors): a picture wrapped
// by a link to a picture is its thumbnail, and one wrapped by a link to a
// page not read yet is held for that page (ThumbnailLinks.h).
// MainPicture, when given, receives the page's main picture as a photo
// page: the first picture of its content that is new to the search (the
// logos, icons and thumbnails of pages read before were met already),
// a link to a picture counting before the picture it wraps, and a picture
// wrapped by a link to another page (a thumbnail) not counting.
void CollectPageLinks(TImpl& Impl, THttpGet& Page, TCrackUrl& LinkUrl,
                      std::string* MainPicture = nullptr);

// The message of a page whose links went past the cap.
std::string TooManyLinksMessage(const std::string& PageUrl, int MaxLinksPerPage);

}  // namespace korvel::scanner
