#!/usr/bin/env python3
"""Fails on an #include in src/ that points up or sideways: each folder may include only itself and the
folders below it. The build's targets follow the same table (src/CMakeLists.txt)."""
import os
import re
import sys

ENGINES = ["reflector", "audio", "live", "chat", "speech", "ptt"]
BELOW = {"base": []}
BELOW["net"] = ["base"]
BELOW["i18n"] = ["base"]
BELOW["settings"] = ["base", "i18n"]
for engine in ENGINES:
    BELOW[engine] = ["base", "net", "i18n"]
BELOW["station"] = ["base", "net", "i18n", "settings"] + ENGINES
BELOW["app"] = BELOW["station"] + ["station"]
BELOW["gui"] = BELOW["app"] + ["app"]
BELOW["cli"] = BELOW["app"] + ["app"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    bad = []
    for folder in sorted(os.listdir(root)):
        if not os.path.isdir(os.path.join(root, folder)):
            continue
        if folder not in BELOW:
            bad.append(f"src/{folder}: a folder the layer table does not know")
            continue
        allowed = set(BELOW[folder]) | {folder}
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, os.path.join(root, ".."))
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        top = target.split("/")[0] if "/" in target else None
                        if top is None:
                            # Only a header beside it, never a way around the table.
                            if not os.path.exists(os.path.join(dirpath, target)):
                                bad.append(f"{rel}:{number}: \"{target}\" without its folder")
                        elif top in BELOW and top not in allowed:
                            bad.append(f"{rel}:{number}: {folder} may not include {target}")
    for line in bad:
        print(line)
    if bad:
        print(f"check-includes: {len(bad)} include(s) against the layers", file=sys.stderr)
        return 1
    print("check-includes: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
