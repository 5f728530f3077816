#!/usr/bin/env python3
"""Fails when an include points up or sideways between the program's floors.

platform <- scanner, downloadbar <- core <- app, cli: each folder includes
its own headers and those of the floors below it. The front ends reach the
engine through core only; the window's gauge widget alone draws the bar's
gauge view. Inside core, the folders stand on each other in one order.
"""
import pathlib
import re
import sys

FLOORS = {"platform": 0, "scanner": 1, "downloadbar": 1, "core": 2, "app": 3, "cli": 3}
# Folders of core, lowest first; a folder includes its own and lower ones.
CORE_FLOORS = {"timers": 0, "settings": 0, "engine": 0, "rows": 1, "downloads": 2,
               "search": 3, "jobs": 4}
# What a front end may include besides core/ and its own folder.
FRONT_END_EXCEPTIONS = {
    "app/widgets": {"downloadbar/GaugeView.h", "downloadbar/GaugeState.h"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def problems(root: pathlib.Path):
    for top in FLOORS:
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            relative = source.relative_to(root).as_posix()
            folder = source.parent.relative_to(root).as_posix()
            for target in INCLUDE.findall(source.read_text(encoding="utf-8")):
                target_top = target.split("/")[0]
                if target_top not in FLOORS:
                    continue  # generated or third-party headers
                if FLOORS[target_top] > FLOORS[top] or (
                        FLOORS[target_top] == FLOORS[top] and target_top != top):
                    yield f"{relative}: includes {target}, which is not below {top}/"
                elif top in ("app", "cli") and target_top not in ("core", top):
                    allowed = FRONT_END_EXCEPTIONS.get(folder, set())
                    if target not in allowed:
                        yield f"{relative}: includes {target}; front ends reach the engine through core/"
                elif top == "core" and target_top == "core":
                    mine = folder.split("/")[1] if "/" in folder else ""
                    theirs = target.split("/")[1] if target.count("/") > 1 else ""
                    if mine not in CORE_FLOORS or theirs not in CORE_FLOORS:
                        yield f"{relative}: includes {target}; core's files live in its folders"
                    elif CORE_FLOORS[theirs] > CORE_FLOORS[mine] or (
                            CORE_FLOORS[theirs] == CORE_FLOORS[mine] and theirs != mine):
                        yield f"{relative}: includes {target}, which is not below core/{mine}/"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(problems(root))
    for line in found:
        print(line)
    if not (root / "core").is_dir():
        print(f"no core/ folder under {root}")
        return 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
