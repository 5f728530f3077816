/*
 * Registers fixed sites on a ScriptedServer for picture-finding tests and returns the expected
 * results in a PictureSite. The results are every picture target, the `classic` subset, targets
 * that are pages, redirect targets, targets that must never be found, and pictures whose address
 * names no extension. Each builder first routes its HTML, style sheets and redirects.
 * ServePictures then routes each expected picture with a short body of its media type, so nothing
 * outside the expected set is served as a picture.
 */
#include "tests/support/PictureSites.h"

#include <map>

namespace korvel::test {

namespace {

Reply Css(std::string body) {
    return Reply::Http(200, {{"Content-Type", "text/css"}}, std::move(body));
}

std::string MediaType(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"png", "image/png"},    {"webp", "image/webp"}, {"avif", "image/avif"},
        {"svg", "image/svg+xml"}};
    // The extension is the text after the last dot, lowercased, so 'photo.2024.JPG' gives 'jpg'. A
    // path with no dot gives npos + 1, which wraps to 0, so the whole path is looked up and ends
    // as application/octet-stream.
    std::string extension = path.substr(path.rfind('.') + 1);
    for (char& c : extension) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto found = types.find(extension);
    return found == types.end() ? "application/octet-stream" : found->second;
}

// Serves every picture of the site (a few bytes of its type), so that a
// row of a picture that is not there shows as a failed size.
void ServePictures(ScriptedServer& Server, const PictureSite& Site) {
    for (const std::string& path : Site.pictures) {
        Server.Route(path,
                     Reply::Http(200, {{"Content-Type", MediaType(path)}}, "picture " + path));
    }
    for (const auto& [path, extension] : Site.unnamed) {
        // An unnamed picture is routed without its query and typed from its recorded extension,
        // since its path carries none. '/image.php?id=7' is routed as '/image.php' with
        // image/jpeg.
        Server.Route(path.substr(0, path.find('?')),
                     Reply::Http(200, {{"Content-Type", MediaType("." + extension)}}, "picture"));
    }
}

}  // namespace

PictureSite AddModernSite(ScriptedServer& Server) {
    // The page names pictures in meta tags, icon and preload links, a style block, a style
    // attribute, lazy-loading data attributes, srcset lists by width and density, sources inside
    // noscript, and an extension-less image. It also has an img inside an HTML comment.
    Server.Route("/index.html", Reply::Html(R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Modern</title>
<meta property="og:image" content="/img/og.jpg">
<meta name="twitter:image" content="/img/tw.jpg">
<link rel="icon" type="image/png" href="/favicon.png">
<link rel="apple-touch-icon" href="/touch.png">
<link rel="preload" as="image" href="/img/hero.webp">
<link rel="stylesheet" href="/css/site.css">
<style>
  .banner { background: url("/img/banner.jpg") center / cover; }
</style>
</head>
<body>
<!-- <img src="/img/commented.jpg"> -->
<img class="lazy" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="
     data-src="/img/lazy.jpg" alt="">
<img src="/img/a-400.jpg"
     srcset="/img/a-400.jpg 400w,
             /img/a-800.jpg 800w,
             /img/a-1600.jpg 1600w"
     sizes="(max-width: 600px) 100vw, 50vw" alt="A">
<img src="/img/b.jpg" srcset="/img/b.jpg 1x, /img/b@2x.jpg 2x" loading="lazy">
<noscript>
  <picture>
    <source type="image/avif" srcset="/img/c.avif">
    <source type="image/webp" srcset="/img/c.webp">
    <img src="/img/c.png" alt="C">
  </picture>
</noscript>
<div class="hero" style="background-image: url('/img/bg.jpg')"></div>
<img data-original="/img/orig.jpg"><img data-lazy-src="/img/lazy2.jpg">
<img src="/image.php?id=7" alt="">
<picture><source srcset="/media/abc123" type="image/png"><img src="/img/b.jpg"></picture>
<a href="/post">Post</a>
</body></html>
)html"));
    // Addresses in a style sheet are relative to the sheet itself.
    Server.Route("/css/site.css", Css("@import \"print.css\";\n"
                                      "body { background: url(../img/body.jpg) }\n"
                                      ".logo { background: url(\"logo.svg\") }\n"
                                      ".all { background: url('../images/') }\n"
                                      "/* .old { background: url(old.png) } */\n"));
    // A folder in a picture's place: its listing is no page of the site.
    Server.Route("/images/", Reply::Html("<a href=\"listed.jpg\">listed.jpg</a>"));
    Server.Route("/css/print.css", Css("@media print { .p { background: url(p.png) } }\n"));
    // /post answers with a 301 to /post/, so the relative names on that page resolve against
    // /post/, turning 'photo.2024.JPG' into '/post/photo.2024.JPG'.
    Server.Route("/post", Reply::Http(301, {{"Location", "/post/"}}, ""));
    Server.Route("/post/", Reply::Html("<article>\n<img src=\"photo.2024.JPG\"\n"
                                       "  srcset=\"photo.2024.JPG 1x,\n  Photo-Large.JPG 2x\">\n"
                                       "<img src=\"../img/a-800.jpg\"></article>\n"));
    PictureSite site;
    site.start = "/index.html";
    // Style-sheet addresses resolve against the sheet. 'logo.svg' in /css/site.css gives
    // '/css/logo.svg', and p.png in the imported print.css gives '/css/p.png'.
    site.pictures = {
        "/img/og.jpg",    "/img/tw.jpg",          "/favicon.png",         "/touch.png",
        "/img/hero.webp", "/img/banner.jpg",      "/img/lazy.jpg",        "/img/a-400.jpg",
        "/img/a-800.jpg", "/img/a-1600.jpg",      "/img/b.jpg",           "/img/b@2x.jpg",
        "/img/c.avif",    "/img/c.webp",          "/img/c.png",           "/img/bg.jpg",
        "/img/orig.jpg",  "/img/lazy2.jpg",       "/img/body.jpg",        "/css/logo.svg",
        "/css/p.png",     "/post/photo.2024.JPG", "/post/Photo-Large.JPG"};
    site.classic = {"/favicon.png", "/touch.png", "/img/hero.webp",       "/img/a-400.jpg",
                    "/img/b.jpg",   "/img/c.png", "/post/photo.2024.JPG", "/img/a-800.jpg"};
    site.pages = {"/css/site.css", "/css/print.css", "/post"};
    // Each of these appears only where a picture does not count: inside an HTML or CSS comment, or
    // in the listing of the folder that site.css points at.
    site.neverFound = {"/img/commented.jpg", "/css/old.png", "/images/listed.jpg"};
    site.redirected = {"/post/"};
    site.unnamed = {{"/image.php?id=7", "jpg"}, {"/media/abc123", "png"}};
    ServePictures(Server, site);
    return site;
}

PictureSite AddOldSite(ScriptedServer& Server) {
    // The markup uses upper-case tags and unquoted values. Attributes are split across lines or
    // separated by a tab. File names contain a space, brackets and parentheses, and picture-like
    // names sit behind links.
    Server.Route("/old/index.htm", Reply::Html(R"html(<HTML>
<HEAD><TITLE>Old manual</TITLE></HEAD>
<BODY BGCOLOR="#FFFFFF"
      BACKGROUND="paper.gif">
<IMG
SRC="MAP.GIF" WIDTH=10><IMG	SRC="map.gif">
<A HREF="aqua_coeffs.txt.gif">coefficients</A>
<A
   HREF="gp_level+.gif">level</A>
<IMG SRC="a b.jpg"><IMG SRC="x[1].jpg"><IMG SRC="pic(2).jpg">
<!-- <IMG SRC="hidden.gif"> -->
<A HREF="javascript:openwin('sub/popup.htm')">open</A>
<A HREF="sub">folder</A>
</BODY></HTML>
)html"));
    Server.Route("/old/sub", Reply::Http(301, {{"Location", "/old/sub/"}}, ""));
    Server.Route("/old/sub/",
                 Reply::Html("<IMG SRC=\"/old/sub/Case.jpg\"><IMG SRC=\"/old/sub/case.jpg\">\n"
                             "<IMG SRC=\"rel.gif\"><A HREF=\"../sub/\">this folder</A>"));
    Server.Route("/old/sub/popup.htm", Reply::Html("<IMG SRC=\"big.JPEG\">"));
    PictureSite site;
    site.start = "/old/index.htm";
    // Expected targets are percent-encoded where needed, so 'a b.jpg' becomes '/old/a%20b.jpg'.
    // They also keep their case, so MAP.GIF and map.gif count as two pictures, and so do Case.jpg
    // and case.jpg.
    site.classic = {"/old/MAP.GIF",       "/old/map.gif",      "/old/aqua_coeffs.txt.gif",
                    "/old/gp_level+.gif", "/old/a%20b.jpg",    "/old/x[1].jpg",
                    "/old/pic(2).jpg",    "/old/sub/Case.jpg", "/old/sub/case.jpg",
                    "/old/sub/big.JPEG",  "/old/sub/rel.gif"};
    site.pictures = site.classic;
    // paper.gif is named only by the BODY BACKGROUND attribute, so it is a picture but not part of
    // classic.
    site.pictures.insert("/old/paper.gif");
    // popup.htm is named only inside the javascript: href, and /old/sub only by the folder link
    // that redirects.
    site.pages = {"/old/sub/popup.htm", "/old/sub"};
    // 'rel.gif' on the redirected page resolves against /old/sub/ to /old/sub/rel.gif. Reading it
    // against /old/sub instead would give /old/rel.gif.
    site.neverFound = {"/old/hidden.gif", "/old/rel.gif"};
    site.redirected = {"/old/sub/"};
    ServePictures(Server, site);
    return site;
}

}  // namespace korvel::test
