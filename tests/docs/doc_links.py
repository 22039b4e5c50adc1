"""Checks that every relative link in the README and the pages of docs/ leads
somewhere: the file or folder exists inside the repository, and an anchor
(`#section`, `page.md#section`) names a heading of that page as GitHub makes
its anchors. Images count as links. Links to other sites are not followed.

    python3 tests/docs/doc_links.py [REPOSITORY]

prints each broken link as FILE:LINE: TARGET: why, and exits with 1 if there is one.
"""

import glob
import os
import re
import sys
import urllib.parse

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
# [text](target) and ![alt](target); the text may hold one level of brackets
# (a link around an image, or `a[0]`).
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)"
                         r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ANCHOR = re.compile(r"<a\s[^>]*\b(?:id|name)\s*=\s*[\"']([^\"']+)[\"']", re.I)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def pages(root):
    """The pages checked: README.md and every docs/*.md."""
    found = [os.path.join(root, "README.md")]
    found += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    return [p for p in found if os.path.isfile(p)]


def prose_lines(text):
    """(line number, line) outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        opening = FENCE.match(line)
        if fence is None:
            if opening:
                fence = opening.group(1)
                continue
            yield number, line
        elif opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence) \
                and line.strip() == opening.group(1):
            fence = None


def heading_text(raw):
    """A heading's text as GitHub renders it: links by their text, code and
    emphasis by what they hold."""
    text = re.sub(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\([^)]*\)", r"\1", raw)
    text = re.sub(r"(`+)(.+?)\1", lambda m: m.group(2).strip(), text)
    text = re.sub(r"<[^>]+>", "", text)
    return re.sub(r"(\*\*|__|\*)(.+?)\1", r"\2", text)


def slug(text):
    """GitHub's anchor for a heading's text: lower case, every character that
    is not a letter, digit, space, hyphen or underscore dropped, each space a
    hyphen (so "A — B" gives "a--b")."""
    text = heading_text(text).strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(text):
    """Every anchor a page offers: its headings' slugs, a repeated one with -1,
    -2 after it as GitHub numbers them, and explicit <a id=...> or name=."""
    seen = {}
    found = set()
    for _, line in prose_lines(text):
        heading = ATX_HEADING.match(line)
        if heading:
            base = slug(heading.group(1) or "")
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
        found.update(HTML_ANCHOR.findall(line))
    return found


def links(text):
    """(line number, target) of every inline link, image and reference
    definition outside code."""
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)


def broken_links(root, files=None):
    """[(page, line, target, why)] for every link that leads nowhere."""
    root = os.path.realpath(root)
    texts = {}

    def text_of(path):
        if path not in texts:
            with open(path, encoding="utf-8") as f:
                texts[path] = f.read()
        return texts[path]

    broken = []
    for page in files if files is not None else pages(root):
        page = os.path.realpath(page)
        for number, target in links(text_of(page)):
            target = target.strip("<>")
            if SCHEME.match(target) or target.startswith("//"):
                continue  # another site
            path, _, anchor = target.partition("#")
            path = urllib.parse.unquote(path)
            anchor = urllib.parse.unquote(anchor)
            if not path and not anchor:
                broken.append((page, number, target, "an empty link"))
                continue
            if path.startswith("/"):
                resolved = os.path.realpath(os.path.join(root, path.lstrip("/")))
            elif path:
                resolved = os.path.realpath(os.path.join(os.path.dirname(page), path))
            else:
                resolved = page
            if os.path.commonpath([root, resolved]) != root:
                broken.append((page, number, target, "leads outside the repository"))
            elif not os.path.exists(resolved):
                broken.append((page, number, target, "no such file"))
            elif anchor and resolved.endswith(".md") and os.path.isfile(resolved):
                if anchor not in anchors(text_of(resolved)):
                    broken.append((page, number, target, "no heading with that anchor in "
                                   + os.path.relpath(resolved, root)))
    return broken


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    broken = broken_links(root)
    for page, number, target, why in broken:
        print("%s:%d: %s: %s" % (os.path.relpath(page, os.path.realpath(root)), number, target, why))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
