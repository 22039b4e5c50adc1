"""The README's and docs/'s links lead somewhere: first the checker against small
pages written here, each with one kind of fault (and the forms that are not
faults), then the repository's own pages."""

import os
import shutil
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_links  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

README = """\
# Demo

![shot](docs/shot.png) and [the page](docs/page.md), its [section](docs/page.md#a--b),
[a repeated one](docs/page.md#notes-1), [code](docs/page.md#what-runsh-does),
[here](#demo), [a folder](docs/), [elsewhere](https://example.com/x#y).
`[not a link](nowhere.md)`

```
[not a link either](nowhere.md#at-all)
```
"""

PAGE = """\
# Page

## A — B

## Notes

## Notes

## What `run.sh` does

Back to the [README](../README.md#demo).
"""


class Checker(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="brelvo-doc-links-")
        self.addCleanup(shutil.rmtree, self.root)
        os.mkdir(os.path.join(self.root, "docs"))
        self.write("README.md", README)
        self.write("docs/page.md", PAGE)
        self.write("docs/shot.png", "")

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))

    def broken(self):
        return [(os.path.relpath(page, os.path.realpath(self.root)), line, target, why)
                for page, line, target, why in doc_links.broken_links(self.root)]

    def test_sound_pages_have_no_broken_link(self):
        self.assertEqual(self.broken(), [])

    def test_each_fault_is_found_where_it_is(self):
        cases = [
            # (line added to docs/page.md, what the checker must say)
            ("[gone](missing.md)", "no such file"),
            ("![gone](shot.jpg)", "no such file"),
            ("[gone](#no-such-section)", "no heading with that anchor in docs/page.md"),
            ("[gone](../README.md#page)", "no heading with that anchor in README.md"),
            ("[gone](page.md#notes-2)", "no heading with that anchor in docs/page.md"),
            ("[gone](page.md#A--B)", "no heading with that anchor in docs/page.md"),
            ("[gone](../../outside.md)", "leads outside the repository"),
            ("[gone]()", "an empty link"),
        ]
        for line, why in cases:
            with self.subTest(line=line):
                self.write("docs/page.md", PAGE + "\n" + line + "\n")
                target = line[line.index("](") + 2:-1]
                self.assertEqual(self.broken(), [("docs/page.md", PAGE.count("\n") + 2, target, why)])

    def test_a_broken_reference_definition_is_found(self):
        self.write("README.md", README + "\n[ref]: docs/missing.md#x\n")
        self.assertEqual(self.broken(),
                         [("README.md", README.count("\n") + 2, "docs/missing.md#x", "no such file")])


class Repository(unittest.TestCase):
    def test_every_link_of_the_readme_and_docs_leads_somewhere(self):
        broken = doc_links.broken_links(REPOSITORY)
        self.assertEqual([], broken, "\n" + "\n".join(
            "%s:%d: %s: %s" % (os.path.relpath(page, REPOSITORY), line, target, why)
            for page, line, target, why in broken))

    def test_the_pages_checked_are_the_readme_and_docs(self):
        names = [os.path.relpath(p, REPOSITORY) for p in doc_links.pages(REPOSITORY)]
        self.assertIn("README.md", names)
        self.assertIn(os.path.join("docs", "architecture.md"), names)


if __name__ == "__main__":
    unittest.main()
