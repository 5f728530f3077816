#!/usr/bin/env python3
"""Deterministic picture site for the speed bench, and the checks against it.

generate  writes a folder tree of HTML pages and .jpg pictures (the same seed
          gives the same bytes) and manifest.json, which lists every picture a
          crawler must find with its size and SHA-256.
verify    checks a download folder against the manifest, byte for byte.
rows      checks korvel-cli scan rows (tab-separated) against the manifest.
requests  checks the request record of latency_server.py: every expected
          picture was asked for (HEAD or GET) by the tool that just ran.

Site shape: pages sit on levels 1 (the start page /index.html) to --depth.
Every page of level k < depth links its children on level k + 1; every page
also links home, its parent and the menu (the level-2 pages). Links never go
to a deeper level than the next one, and the only sideways links are to
level 2, which the start page queues before anything else, so a crawler that
follows links to the depth limit meets every page at its level whatever order
its parallel fetches finish in. No page lies below --depth, so a tool that
fetches one level further than it reports (wget -l) does no extra work.
"""

import argparse
import hashlib
import json
import math
import os
import random
import shutil
import sys
from pathlib import Path

# SOI, APP0 "JFIF" 1.1, no thumbnail: enough for file(1) and viewers to
# call it a JPEG; the rest is seeded noise closed by EOI.
JPEG_HEAD = bytes.fromhex("ffd8ffe000104a46494600010100000100010000")
JPEG_TAIL = bytes.fromhex("ffd9")

GENERATOR = "korvel bench site 1"

WORDS = ("gallery photo summer holiday mountain river city street night people "
         "portrait album archive travel family garden winter harbour market "
         "bridge forest lake station tower").split()


def level_sizes(pages, depth):
    """Pages per level: 1 on level 1, then growing by a common factor."""
    if depth < 1 or pages < depth:
        raise ValueError("need at least one page per level (pages >= depth >= 1)")
    if depth == 1:
        return [pages]
    # Find b with 1 + b + ... + b^(depth-1) = pages.
    low, high = 1.0, float(pages)
    for _ in range(100):
        middle = (low + high) / 2
        if sum(middle ** i for i in range(depth)) < pages:
            low = middle
        else:
            high = middle
    sizes = [1] + [max(1, round(low ** i)) for i in range(1, depth - 1)]
    sizes.append(pages - sum(sizes))
    if sizes[-1] < 1:
        raise ValueError("too few pages for that depth")
    return sizes


def picture_bytes(rng, size):
    body = size - len(JPEG_HEAD) - len(JPEG_TAIL)
    return JPEG_HEAD + rng.randbytes(max(0, body)) + JPEG_TAIL


def picture_size(rng, smallest, largest):
    """Log-uniform, as on real sites: many small pictures, a few large."""
    value = math.exp(rng.uniform(math.log(smallest), math.log(largest)))
    return max(len(JPEG_HEAD) + len(JPEG_TAIL), int(value))


def relative(from_path, to_path):
    """A relative reference from one site path to another, as pages write them."""
    return os.path.relpath(to_path, os.path.dirname(from_path) or "/")


def text_paragraph(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(40, 90))).capitalize() + "."


class Site:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.out = Path(args.out)
        self.pictures = []  # dicts in the manifest's form
        self.offsite = []
        self.level_of = {}  # page id -> level

    def page_path(self, page_id):
        if page_id == 0:
            return "/index.html"
        return f"/l{self.level_of[page_id]}/p{page_id:04d}.html"

    def add_picture(self, path, linked_from):
        size = picture_size(self.rng, self.args.min_size, self.args.max_size)
        data = picture_bytes(random.Random(f"{self.args.seed}:{path}"), size)
        target = self.out / path.lstrip("/")
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        entry = {"path": path, "name": path.rsplit("/", 1)[1], "size": size,
                 "sha256": hashlib.sha256(data).hexdigest(), "linked_from": linked_from}
        self.pictures.append(entry)
        return entry

    def build(self):
        args = self.args
        sizes = level_sizes(args.pages, args.depth)
        levels, next_id = [], 0
        for level, count in enumerate(sizes, start=1):
            levels.append(list(range(next_id, next_id + count)))
            for page_id in range(next_id, next_id + count):
                self.level_of[page_id] = level
            next_id += count
        parent = {0: None}
        children = {page_id: [] for page_id in range(args.pages)}
        for level in range(1, len(levels)):
            above = levels[level - 1]
            for index, page_id in enumerate(levels[level]):
                parent[page_id] = above[index % len(above)]
                children[parent[page_id]].append(page_id)
        menu = levels[1][:8] if len(levels) > 1 else []

        shared = []
        for number in range(args.shared_pictures):
            shared.append(self.add_picture(f"/img/shared/banner-{number:02d}.jpg", 0))
        for page_id in range(args.pages):
            self.write_page(page_id, parent[page_id], children[page_id], menu, shared)
        self.write_manifest(sizes)

    def write_page(self, page_id, parent_id, child_ids, menu, shared):
        args, rng = self.args, self.rng
        path = self.page_path(page_id)
        links = [relative(path, "/index.html"), "/index.html"]
        if parent_id is not None:
            links.append(relative(path, self.page_path(parent_id)))
        links += [self.page_path(m) for m in menu]
        links += [relative(path, self.page_path(c)) for c in child_ids]
        nav = "\n".join(f'<li><a href="{href}">{rng.choice(WORDS)}</a></li>' for href in links)

        figures = []
        for number in range(args.pictures_per_page):
            entry = self.add_picture(f"/img/p{page_id:04d}/photo-{page_id:04d}-{number}.jpg", 1)
            href = relative(path, entry["path"]) if number % 2 else entry["path"]
            # Alternate the two ways pages carry pictures: shown, or linked.
            if number % 2:
                figures.append(f'<a href="{href}">{rng.choice(WORDS)} {number}</a>')
            else:
                figures.append(f'<img src="{href}" alt="{rng.choice(WORDS)}">')
        for entry in rng.sample(shared, min(args.shared_per_page, len(shared))):
            entry["linked_from"] += 1
            figures.append(f'<img src="{entry["path"]}" alt="banner">')
        for number in range(args.offsite_pictures):
            url = f"http://{args.offsite_host}/hotlink/p{page_id:04d}-{number}.jpg"
            self.offsite.append(url)
            figures.append(f'<img src="{url}" alt="elsewhere">')
        rng.shuffle(figures)

        body = "\n".join(f"<p>{text_paragraph(rng)}</p>\n<div>{figure}</div>" for figure in figures)
        home = f"http://{args.offsite_host}/"
        html = (f"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                f"<title>{rng.choice(WORDS)} {page_id}</title>\n"
                f"<meta name=\"description\" content=\"{text_paragraph(rng)[:120]}\">\n"
                f"</head><body>\n<ul class=\"nav\">\n{nav}\n</ul>\n{body}\n"
                f"<p class=\"footer\"><a href=\"{home}\">partner site</a></p>\n</body></html>\n")
        target = self.out / path.lstrip("/")
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(html, encoding="utf-8")

    def write_manifest(self, sizes):
        args = self.args
        manifest = {
            "generator": GENERATOR,
            "seed": args.seed, "pages": args.pages, "depth": args.depth,
            "levels": sizes, "start": "/index.html",
            "offsite_host": args.offsite_host,
            "offsite_urls": [f"http://{args.offsite_host}/"] + self.offsite,
            "offsite_pictures": self.offsite,
            "pictures": sorted(self.pictures, key=lambda p: p["path"]),
            "picture_bytes": sum(p["size"] for p in self.pictures),
        }
        (self.out / "manifest.json").write_text(json.dumps(manifest, indent=1) + "\n")


def generate(args):
    out = Path(args.out)
    try:
        level_sizes(args.pages, args.depth)
    except ValueError as error:
        sys.exit(f"site_generator: {args.pages} pages at depth {args.depth}: {error}")
    if out.exists() and any(out.iterdir()):
        # Only a site of ours is replaced; anything else is left alone.
        marker = out / "manifest.json"
        if not marker.exists() or load_manifest(marker).get("generator") != GENERATOR:
            sys.exit(f"site_generator: {out} is not empty and is no generated site; "
                     "refusing to write into it")
        shutil.rmtree(out)
    Site(args).build()
    manifest = load_manifest(out / "manifest.json")
    print(f"{out}: {args.pages} pages on levels {manifest['levels']}, "
          f"{len(manifest['pictures'])} pictures ({manifest['picture_bytes']} bytes), "
          f"{len(manifest['offsite_urls'])} off-site links")


def load_manifest(path):
    try:
        return json.loads(Path(path).read_text())
    except (OSError, ValueError) as error:
        sys.exit(f"site_generator: cannot read manifest {path}: {error}")


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def verify(args):
    """Every expected picture is in the folder tree with its exact bytes."""
    manifest = load_manifest(args.manifest)
    found = {}
    for root, _, files in os.walk(args.dir):
        for name in files:
            found.setdefault(name, []).append(os.path.join(root, name))
    missing, wrong = [], []
    for picture in manifest["pictures"]:
        candidates = found.pop(picture["name"], [])
        if not candidates:
            missing.append(picture["name"])
        elif not any(os.path.getsize(c) == picture["size"] and
                     file_digest(c) == picture["sha256"] for c in candidates):
            wrong.append(picture["name"])
    extra = sorted(name for name in found if name.endswith(".jpg"))
    total = len(manifest["pictures"])
    print(f"{total - len(missing) - len(wrong)}/{total} pictures byte for byte"
          + (f"; missing {len(missing)} (e.g. {missing[0]})" if missing else "")
          + (f"; wrong bytes {len(wrong)} (e.g. {wrong[0]})" if wrong else "")
          + (f"; {len(extra)} other .jpg files" if extra else ""))
    return 1 if missing or wrong else 0


def rows(args):
    """korvel-cli rows: ID, URL, size text, save path, state."""
    manifest = load_manifest(args.manifest)
    base = args.base.rstrip("/")
    listed = {}
    try:
        with open(args.rows, encoding="utf-8", errors="replace") as stream:
            for line in stream:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 3:
                    listed[fields[1]] = fields[2]
    except OSError as error:
        sys.exit(f"site_generator: cannot read rows {args.rows}: {error}")
    missing, wrong = [], []
    for picture in manifest["pictures"]:
        size = listed.pop(base + picture["path"], None)
        if size is None:
            missing.append(picture["path"])
        elif size != str(picture["size"]):
            wrong.append(f"{picture['path']} listed {size}, is {picture['size']}")
    offsite = [url for url in listed if url in set(manifest["offsite_pictures"])]
    others = [url for url in listed if url not in set(manifest["offsite_pictures"])]
    total = len(manifest["pictures"])
    print(f"{total - len(missing) - len(wrong)}/{total} pictures listed with their sizes"
          + (f"; missing {len(missing)} (e.g. {missing[0]})" if missing else "")
          + (f"; wrong size {len(wrong)} (e.g. {wrong[0]})" if wrong else "")
          + (f"; {len(offsite)} off-site rows" if offsite else "")
          + (f"; {len(others)} unexpected rows (e.g. {others[0]})" if others else ""))
    return 1 if missing or wrong else 0


def requests(args):
    """The server saw a HEAD or GET of every expected picture."""
    manifest = load_manifest(args.manifest)
    try:
        record = json.loads(Path(args.stats).read_text())
    except (OSError, ValueError) as error:
        sys.exit(f"site_generator: cannot read request record {args.stats}: {error}")
    paths = record.get("paths", {})
    missing = [p["path"] for p in manifest["pictures"] if p["path"] not in paths]
    total = len(manifest["pictures"])
    print(f"{total - len(missing)}/{total} pictures asked for"
          + (f"; missing {len(missing)} (e.g. {missing[0]})" if missing else ""))
    return 1 if missing else 0


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


def not_negative(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative")
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("generate", help="write a site and its manifest")
    make.add_argument("--out", required=True, help="folder to write (empty or an earlier site)")
    make.add_argument("--seed", type=int, default=1)
    make.add_argument("--pages", type=positive, default=50)
    make.add_argument("--depth", type=positive, default=3,
                      help="page levels; the start page is level 1")
    make.add_argument("--pictures-per-page", type=not_negative, default=3)
    make.add_argument("--shared-pictures", type=not_negative, default=8,
                      help="pictures linked from many pages")
    make.add_argument("--shared-per-page", type=not_negative, default=2)
    make.add_argument("--offsite-pictures", type=not_negative, default=1,
                      help="pictures per page on the off-site host")
    make.add_argument("--offsite-host", default="offsite.invalid",
                      help="a host that is not served")
    make.add_argument("--min-size", type=positive, default=4_000, help="bytes")
    make.add_argument("--max-size", type=positive, default=250_000, help="bytes")
    check = commands.add_parser("verify", help="a download folder against the manifest")
    check.add_argument("--manifest", required=True)
    check.add_argument("--dir", required=True)
    listing = commands.add_parser("rows", help="korvel-cli scan rows against the manifest")
    listing.add_argument("--manifest", required=True)
    listing.add_argument("--rows", required=True)
    listing.add_argument("--base", required=True, help="the site's address, http://host:port")
    asked = commands.add_parser("requests", help="the server's request record against the manifest")
    asked.add_argument("--manifest", required=True)
    asked.add_argument("--stats", required=True)
    args = parser.parse_args()
    if args.command == "generate":
        if args.min_size > args.max_size:
            parser.error("--min-size is larger than --max-size")
        generate(args)
        return 0
    return {"verify": verify, "rows": rows, "requests": requests}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
