#!/usr/bin/python3
"""Checks that every relative link of the README and of the pages in docs/
resolves: the file or folder it names exists, and an anchor (page.md#part)
names a heading of that page, made into an anchor the way GitHub makes one.
Links to other sites are not followed.

    docs/check-links.py [FILE...]

Without FILE it checks README.md and every docs/*.md and docs/*/*.md. Exits 1
and names each broken link when there is one.
"""
import os
import re
import sys

TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
# Pages being written on other branches at the same time; a link to one of them
# passes, with a note, until the page is there, and is then checked like any other.
PENDING = {"docs/python.md", "docs/matlab.md"}

FENCE = re.compile(r"^\s*(```|~~~)")
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_LINK = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
HTML_ANCHOR = re.compile(r"<a\s+(?:id|name)=\"([^\"]+)\"")


def lines_outside_code(path):
    """(number, line) of every line outside fenced code blocks."""
    fenced = False
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line.rstrip("\n")


def slug(heading):
    """GitHub's anchor of a heading: its text as shown, in lower case, with
    every character but letters, digits, '_', '-' and blanks dropped and each
    blank made a '-'."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link shows its text
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"(?<!\w)[*_]{1,3}(\S(?:.*?\S)?)[*_]{1,3}(?!\w)", r"\1", text)  # emphasis
    return re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    for _, line in lines_outside_code(path):
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        found.update(HTML_ANCHOR.findall(line))
    return found


def links(path):
    for number, line in lines_outside_code(path):
        reference = REFERENCE_LINK.match(line)
        if reference:
            yield number, reference.group(1)
            continue
        for match in INLINE_LINK.finditer(CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)):
            yield number, match.group(1)


def check(path, anchor_cache):
    broken, notes = [], []
    here = os.path.relpath(path, TREE)
    for number, target in links(path):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # another site, or mail
        file_part, _, anchor = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        name = os.path.relpath(resolved, TREE)
        if not os.path.exists(resolved):
            if name in PENDING:
                notes.append((name, f"{here}:{number}"))
            else:
                broken.append(f"{here}:{number}: {target}: no such file")
            continue
        if anchor and resolved.endswith(".md"):
            if resolved not in anchor_cache:
                anchor_cache[resolved] = anchors(resolved)
            if anchor not in anchor_cache[resolved]:
                broken.append(f"{here}:{number}: {target}: {name} has no heading #{anchor}")
    return broken, notes


def main(arguments):
    paths = [os.path.abspath(p) for p in arguments]
    if not paths:
        paths = [os.path.join(TREE, "README.md")]
        for folder, _, files in sorted(os.walk(os.path.join(TREE, "docs"))):
            if os.path.relpath(folder, TREE).count(os.sep) <= 1:
                paths += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".md")]
    broken, notes, cache = [], [], {}
    for path in paths:
        b, n = check(path, cache)
        broken += b
        notes += n
    for name in sorted(set(n for n, _ in notes)):
        places = [place for n, place in notes if n == name]
        print(f"note: {name} is not there yet; linked from {len(places)} places ({', '.join(places)})")
    for line in broken:
        print(line)
    print(f"links: {len(paths)} pages checked, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
