// Throughput of link extraction (one pass over the tags, values cleaned) on a large
// generated page shaped like a picture gallery: navigation, text, thumbnail
// tables, option lists and scripts, with a few thousand links.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "scanner/LinkExtraction.h"

namespace {

// A small deterministic generator, so every run measures the same page.
class Lcg {
public:
    std::uint32_t Next() {
        // The multiplier and increment of a common 32-bit linear congruential generator; unsigned
        // overflow wraps modulo 2^32.
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of this generator repeat quickly, so the lowest 8 bits are dropped.
        return state_ >> 8;
    }
    std::uint32_t Below(std::uint32_t limit) { return Next() % limit; }

private:
    // A fixed seed, so each GalleryPage call builds the same text.
    std::uint32_t state_ = 12345u;
};

const char* const kWords[] = {"gallery", "photo",  "summer", "holiday", "mountain", "river",
                              "city",    "street", "night",  "people",  "portrait", "album",
                              "archive", "index",  "travel", "family",  "garden",   "winter"};

std::string Word(Lcg& random) {
    // std::size gives the 18 words of kWords, so each index is in range.
    return kWords[random.Below(std::size(kWords))];
}

std::string Paragraph(Lcg& random) {
    std::string text = "<p class=\"text\">";
    // Between 120 and 239 words per paragraph.
    const std::uint32_t words = 120 + random.Below(120);
    for (std::uint32_t i = 0; i < words; ++i) {
        text += Word(random);
        // Every eleventh word (i = 10, 21, 32, ...) ends in a comma and a line break.
        text += i % 11 == 10 ? ",\n" : " ";
    }
    return text + "</p>\n";
}

std::string ThumbnailTable(Lcg& random, int& links) {
    std::string table = "<table border=0 cellpadding=\"2\">\n";
    for (int row = 0; row < 2; ++row) {
        table += "  <tr>\n";
        for (int column = 0; column < 4; ++column) {
            // For example "river" followed by a number below 100000, used for both the picture and
            // its thumbnail.
            const std::string name = Word(random) + std::to_string(random.Below(100000));
            // Upper-case tags, unquoted and quoted attributes, and single and double quotes all
            // appear in each cell.
            table += "    <td><A HREF=\"/pics/" + name + ".jpg\" target=\"_blank\">";
            table += "<img src='/thumbs/" + name + "_t.jpg' width=\"120\" height=\"90\" alt=\"" +
                     Word(random) + "\"></A></td>\n";
            // Each cell holds two links, the anchor's HREF and the image's src, so one table adds
            // 16.
            links += 2;
        }
        table += "  </tr>\n";
    }
    return table + "</table>\n";
}

std::string Navigation(Lcg& random, int& links) {
    std::string nav = "<div id=nav><ul>\n";
    for (int i = 0; i < 8; ++i) {
        // Spaces around the equals sign and an &amp; entity in the query string are part of each
        // of the 8 counted links.
        nav += "<li><a href = \"/" + Word(random) + "/page" + std::to_string(random.Below(500)) +
               ".html?lang=en&amp;p=" + std::to_string(i) + "\">" + Word(random) + "</a></li>\n";
        ++links;
    }
    // The javascript link is not added to the links count.
    nav += "<li><a href=\"javascript:openwin('/popup/" + Word(random) +
           ".htm')\">popup</a></li>\n</ul></div>\n";
    // The option values are not added to the links count either.
    return nav + "<select name=jump><option value=\"/archive/" + Word(random) +
           "/\">archive</option><option value='2'>two</option></select>\n";
}

std::string Script(Lcg& random) {
    return "<script type=\"text/javascript\">\nvar counter = " +
           std::to_string(random.Below(1000)) +
           ";\nfunction show(n) { document.images[n].src = 'x' + n + '.gif'; }\n</script>\n";
}

// About `size` bytes of page text.
std::string GalleryPage(std::size_t size, int& links) {
    Lcg random;
    std::string page =
        "<!DOCTYPE html>\n<html><head><title>Gallery</title>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<base href=\"http://www.example.org/gallery/\"></head>\n<body>\n";
    // A whole block is appended on each round, so the page can end up to one block past `size`.
    while (page.size() < size) {
        page += Navigation(random, links);
        page += Paragraph(random);
        page += ThumbnailTable(random, links);
        page += Paragraph(random);
        page += Paragraph(random);
        page += Script(random);
    }
    return page + "</body></html>\n";
}

void BM_LinkExtraction(benchmark::State& state) {
    int generatedLinks = 0;
    const std::string page = GalleryPage(2 * 1024 * 1024, generatedLinks);
    std::size_t found = 0;
    for (auto _ : state) {
        // Reset on each iteration, so the counter below reports a single pass over the page.
        found = 0;
        // The benchmark argument chooses the first rule flag: 1 for the classic rules, 0 for the
        // modern ones.
        korvel::scanner::ExtractHtmlLinks(page, {state.range(0) != 0, false},
                                          [&](const std::string& value, int) {
                                              // Keeps the compiler from discarding the extracted
                                              // value as unused.
                                              benchmark::DoNotOptimize(value.data());
                                              ++found;
                                              return true;
                                          });
        // Makes the writes of this iteration count as observed before the next one starts.
        benchmark::ClobberMemory();
    }
    // Throughput is iterations times page size, so it reads as bytes of page scanned per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
    // links_written is the generator's count; values_found is the extractor's count for the last
    // pass, shown alongside for comparison.
    state.counters["links_written"] = generatedLinks;
    state.counters["values_found"] = static_cast<double>(found);
}
// Argument 1: the classic rules, 0: the modern ones.
BENCHMARK(BM_LinkExtraction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
