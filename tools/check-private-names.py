#!/usr/bin/env python3
"""Fails on a name with a leading underscore that another class can reach: such a name is private to its
own class, so it may be declared only in a private section (or in a .cpp). Checks every header in src/
for members declared public, protected or as signals/slots outside a private section, and for free
functions and variables declared at namespace scope."""
import os
import re
import sys

ACCESS = re.compile(r"^\s*(public|protected|private)\s*(slots|Q_SLOTS)?\s*:")
SIGNALS = re.compile(r"^\s*(signals|Q_SIGNALS)\s*:")
CLASS_HEAD = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(class|struct|union)\s+(?:\w+\s+)*?(\w+)?\s*(?:final\s*)?(?::[^;{]*)?\{")
NAME = re.compile(r"(?<![\w.>:])(_[a-z]\w*)\s*(?:\(|;|=|\{|\[|,)")


def strip(line, in_comment):
    """Drops comments and string literals so a name in either is not taken for a declaration."""
    out = []
    i = 0
    while i < len(line):
        if in_comment:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out), True
            i = end + 2
            in_comment = False
            continue
        if line.startswith("//", i):
            break
        if line.startswith("/*", i):
            in_comment = True
            i += 2
            continue
        if line[i] == '"':
            end = i + 1
            while end < len(line) and line[end] != '"':
                end += 2 if line[end] == "\\" else 1
            out.append('""')
            i = end + 1
            continue
        out.append(line[i])
        i += 1
    return "".join(out), in_comment


def check(path, rel, bad):
    # A stack of scopes: each is [kind, access], kind "class" or "other" (namespace, function, enum, ...).
    scopes = [["namespace", "public"]]
    in_comment = False
    pending_class = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, raw in enumerate(f, 1):
            line, in_comment = strip(raw, in_comment)
            if line.lstrip().startswith("#"):
                continue
            top = scopes[-1]
            m = ACCESS.match(line)
            if m and top[0] == "class":
                top[1] = m.group(1)
                continue
            if SIGNALS.match(line) and top[0] == "class":
                top[1] = "signals"
                continue
            head = CLASS_HEAD.match(line)
            if top[0] in ("class", "namespace") and not head:
                for name in NAME.findall(line):
                    if top[1] != "private":
                        where = "namespace scope" if top[0] == "namespace" else f"a {top[1]} section"
                        bad.append(f"{rel}:{number}: {name} declared in {where}")
            if re.match(r"^\s*(class|struct|union)\b", line) and "{" not in line and ";" not in line:
                pending_class = "struct" if re.match(r"^\s*(struct|union)\b", line) else "class"
            for ch in line:
                if ch == "{":
                    if head or pending_class:
                        kind = head.group(1) if head else pending_class
                        scopes.append(["class", "private" if kind == "class" else "public"])
                        head = None
                        pending_class = None
                    elif re.match(r"^\s*namespace\b", line) or (line.strip() == "{" and scopes[-1][0] == "pending-ns"):
                        scopes.append(["namespace", "public"])
                    else:
                        scopes.append(["other", "private"])
                elif ch == "}":
                    if len(scopes) > 1:
                        scopes.pop()
                elif ch == ";":
                    pending_class = None


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    bad = []
    for dirpath, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if name.endswith(".h"):
                path = os.path.join(dirpath, name)
                check(path, os.path.relpath(path, os.path.join(root, "..")), bad)
    for line in bad:
        print(line, file=sys.stderr)
    if bad:
        print(f"check-private-names: {len(bad)} underscore name(s) reachable from outside their class", file=sys.stderr)
        return 1
    print("check-private-names: every underscore name is private to its class")
    return 0


if __name__ == "__main__":
    sys.exit(main())
