#include <optional>
#include <vector>

#include "platform/pictures/HeaderBytes.h"

namespace korvel::platform {

using namespace header_bytes;

namespace {

// One ISO BMFF box: its type, where its content starts and where it ends
// (which may lie past the bytes at hand).
struct Box {
    std::string_view type;
    std::size_t content = 0;
    std::uint64_t end = 0;
};

// The box header at `at`, inside a parent that ends at `parentEnd`. A size
// of 0 runs to the parent's end, a size of 1 is given in 64 bits; a box
// smaller than its header or larger than its parent is a lie.
HeaderRead BoxAt(std::string_view bytes, std::size_t at, std::uint64_t parentEnd, Box& box) {
    if (!Has(bytes, at, 8)) {
        return HeaderRead::needMore;
    }
    std::uint64_t size = Be32(bytes, at);
    std::size_t header = 8;
    if (size == 1) {
        if (!Has(bytes, at, 16)) {
            return HeaderRead::needMore;
        }
        size = Be64(bytes, at + 8);
        header = 16;
    } else if (size == 0) {
        size = parentEnd - at;
    }
    if (size < header || size > parentEnd - at) {
        return HeaderRead::unreadable;
    }
    box = {bytes.substr(at + 4, 4), at + header, at + size};
    return HeaderRead::found;
}

// The children of a box whose bytes are all at hand, in order; nothing
// when one of them lies.
std::optional<std::vector<Box>> Children(std::string_view bytes, std::size_t from,
                                         std::uint64_t end) {
    std::vector<Box> children;
    for (std::size_t at = from; at < end;) {
        Box box;
        if (BoxAt(bytes, at, end, box) != HeaderRead::found) {
            return std::nullopt;
        }
        children.push_back(box);
        at = static_cast<std::size_t>(box.end);
    }
    return children;
}

const Box* Find(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes) {
        if (box.type == type) {
            return &box;
        }
    }
    return nullptr;
}

// A full box's content after its version and flags.
bool Full(const Box& box, std::size_t count) {
    return box.content + 4 + count <= box.end;
}

// Whether the file type box names an AVIF brand, as major or compatible.
bool IsAvif(std::string_view bytes, const Box& ftyp) {
    for (std::size_t at = ftyp.content; at + 4 <= ftyp.end; at += 4) {
        const std::string_view brand = bytes.substr(at, 4);
        if (brand == "avif" || brand == "avis") {
            return true;
        }
    }
    return false;
}

PictureSize SpatialExtent(std::string_view bytes, const Box& ispe) {
    if (!Full(ispe, 8)) {
        return Unreadable();
    }
    return Found(Be32(bytes, ispe.content + 4), Be32(bytes, ispe.content + 8));
}

// The ispe property of the primary item, by its associations: a file may
// hold others (a thumbnail, the tiles of a grid) before it.
std::optional<PictureSize> PrimaryExtent(std::string_view bytes, const Box& pitm, const Box& ipma,
                                         const std::vector<Box>& properties) {
    if (!Full(pitm, 2) || !Full(ipma, 4)) {
        return std::nullopt;
    }
    const std::uint32_t pitmVersion = Byte(bytes, pitm.content);
    if (pitmVersion != 0 && !Full(pitm, 4)) {
        return std::nullopt;
    }
    const std::uint32_t primary =
        pitmVersion == 0 ? Be16(bytes, pitm.content + 4) : Be32(bytes, pitm.content + 4);
    const std::uint32_t version = Byte(bytes, ipma.content);
    const bool wideIndex = (Byte(bytes, ipma.content + 3) & 1) != 0;
    const std::size_t idBytes = version == 0 ? 2 : 4;
    const std::size_t indexBytes = wideIndex ? 2 : 1;
    const auto end = static_cast<std::size_t>(ipma.end);
    std::uint32_t entries = Be32(bytes, ipma.content + 4);
    std::size_t at = ipma.content + 8;
    // Each entry takes bytes, so the count cannot run past the box.
    for (; entries > 0; --entries) {
        if (at + idBytes + 1 > end) {
            return std::nullopt;
        }
        const std::uint32_t item = idBytes == 2 ? Be16(bytes, at) : Be32(bytes, at);
        const std::uint32_t count = Byte(bytes, at + idBytes);
        at += idBytes + 1;
        if (at + count * indexBytes > end) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < count; ++i, at += indexBytes) {
            if (item != primary) {
                continue;
            }
            const std::uint32_t index =
                wideIndex ? Be16(bytes, at) & 0x7FFF : Byte(bytes, at) & 0x7F;
            if (index >= 1 && index <= properties.size() && properties[index - 1].type == "ispe") {
                return SpatialExtent(bytes, properties[index - 1]);
            }
        }
    }
    return std::nullopt;
}

// meta: a full box holding pitm (the primary item) and iprp, which holds
// the properties (ipco) and their associations to items (ipma).
PictureSize MetaSize(std::string_view bytes, const Box& meta) {
    const auto children = Children(bytes, meta.content + 4, meta.end);
    if (!Full(meta, 0) || !children) {
        return Unreadable();
    }
    const Box* iprp = Find(*children, "iprp");
    const auto inside = iprp ? Children(bytes, iprp->content, iprp->end) : std::nullopt;
    const Box* ipco = inside ? Find(*inside, "ipco") : nullptr;
    const auto properties = ipco ? Children(bytes, ipco->content, ipco->end) : std::nullopt;
    if (!properties) {
        return Unreadable();
    }
    const Box* pitm = Find(*children, "pitm");
    const Box* ipma = Find(*inside, "ipma");
    if (pitm && ipma) {
        if (const auto size = PrimaryExtent(bytes, *pitm, *ipma, *properties)) {
            return *size;
        }
    }
    // Without the associations, the first extent is the picture's.
    const Box* ispe = Find(*properties, "ispe");
    return ispe ? SpatialExtent(bytes, *ispe) : Unreadable();
}

}  // namespace

// ftyp first, with an AVIF brand; then the top-level boxes up to meta, which
// is read once all of it is at hand.
PictureSize ReadAvifSize(std::string_view bytes) {
    const HeaderRead signature = Signature(bytes, "ftyp", 4);
    if (signature != HeaderRead::found) {
        return {signature, 0, 0};
    }
    constexpr std::uint64_t kNoEnd = ~std::uint64_t{0} >> 1;
    Box box;
    HeaderRead read = BoxAt(bytes, 0, kNoEnd, box);
    if (read != HeaderRead::found) {
        return {read, 0, 0};
    }
    if (box.end > bytes.size()) {
        return NeedMore();
    }
    if (!IsAvif(bytes, box)) {
        return Unreadable();
    }
    for (;;) {
        // The end of the last box read is within the bytes at hand.
        const auto at = static_cast<std::size_t>(box.end);
        read = BoxAt(bytes, at, kNoEnd, box);
        if (read != HeaderRead::found) {
            return {read, 0, 0};
        }
        if (box.end > bytes.size()) {
            return NeedMore();
        }
        if (box.type == "meta") {
            return MetaSize(bytes, box);
        }
    }
}

}  // namespace korvel::platform
