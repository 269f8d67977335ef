#!/usr/bin/env python3
"""md2man.py INPUT.md OUTPUT SECTION SOURCE: a manual page in roff from one of
our markdown documents, so that the page and the document never differ.

It knows the markdown those documents use and nothing more: a first heading
"# name — summary", headings of two and three levels, paragraphs, lists with
"-" or "1.", fenced code blocks (also inside a list item), tables, and inline
`code`, **bold**, *emphasis* and [links](target). Anything else stays text.
"""

import re
import sys


def escape(text):
    """Text that roff prints as it is. A dash that starts an option (--home,
    -h) stays a hyphen-minus, so that it can be searched for and typed."""
    text = text.replace("\\", "\\e")
    return re.sub(r"(?<![\w-])(--?)(?=\w)", lambda m: "\\-" * len(m.group(1)), text)


def code(text):
    # Options and commands are typed: their dashes must be hyphen-minus, not
    # the hyphen roff would print.
    return text.replace("\\", "\\e").replace("-", "\\-")


INLINE = re.compile(
    r"`(?P<code>[^`]+)`"
    r"|\*\*(?P<bold>[^*]+)\*\*"
    r"|(?<![\w*])\*(?P<em>[^*\s][^*]*)\*"
    r"|\[(?P<label>[^\]]+)\]\((?P<target>[^)]+)\)"
)


def inline(text):
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(escape(text[pos : m.start()]))
        if m.group("code") is not None:
            out.append("\\fB" + code(m.group("code")) + "\\fR")
        elif m.group("bold") is not None:
            out.append("\\fB" + inline(m.group("bold")) + "\\fR")
        elif m.group("em") is not None:
            out.append("\\fI" + inline(m.group("em")) + "\\fR")
        else:
            label, target = m.group("label"), m.group("target")
            shown = inline(label)
            # A link to another of our documents reads as its name; one to the
            # web keeps its address, which a reader of a manual page cannot click.
            if re.match(r"https?://", target):
                shown += " <" + escape(target) + ">"
            out.append(shown)
        pos = m.end()
    out.append(escape(text[pos:]))
    return "".join(out)


def line(text):
    """One line of output text: never read as a request."""
    text = text.strip()
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def heading_text(text):
    return '"' + inline(text).replace('"', '\\(dq') + '"'


class Converter:
    def __init__(self, lines):
        self.lines = lines
        self.i = 0
        self.out = []

    def emit(self, *rows):
        self.out.extend(rows)

    def code_block(self, indent):
        fence = self.lines[self.i].strip()
        marker = fence[: len(fence) - len(fence.lstrip("`"))]
        self.i += 1
        self.emit(".RS 4", ".nf")
        while self.i < len(self.lines) and self.lines[self.i].strip() != marker:
            row = self.lines[self.i]
            if row[:indent].strip() == "":
                row = row[indent:]
            row = code(row.rstrip())
            if row.startswith((".", "'")):
                row = "\\&" + row
            self.emit(row)
            self.i += 1
        self.i += 1  # the closing fence
        self.emit(".fi", ".RE")

    def table(self):
        rows = []
        while self.i < len(self.lines) and self.lines[self.i].lstrip().startswith("|"):
            cells = [c.strip() for c in self.lines[self.i].strip().strip("|").split("|")]
            if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                rows.append(cells)
            self.i += 1
        headings, body = rows[0], rows[1:]
        self.emit(".PP")
        for cells in body:
            self.emit(".TP", line("\\fB" + inline(cells[0]) + "\\fR"))
            rest = cells[1:]
            if len(rest) == 1:
                self.emit(line(inline(rest[0])))
            else:
                for k, cell in enumerate(rest):
                    if k:
                        self.emit(".br")
                    self.emit(line(inline(headings[k + 1]) + ": " + inline(cell)))

    def list_item(self, marker_width, tag, width):
        """One item: its first line after the marker, then every line indented
        under it, blank lines between paragraphs of the item included."""
        self.emit(".IP " + tag + " " + str(width))
        first = self.lines[self.i][marker_width:]
        self.i += 1
        paragraph = [first]
        while self.i < len(self.lines):
            row = self.lines[self.i]
            if row.strip() == "":
                following = self.lines[self.i + 1] if self.i + 1 < len(self.lines) else ""
                if following.startswith(" " * marker_width) and following.strip():
                    self.flush(paragraph)
                    paragraph = []
                    self.emit(".IP \"\" " + str(width))
                    self.i += 1
                    continue
                break
            if not row.startswith(" " * marker_width):
                break
            if row.strip().startswith("```"):
                self.flush(paragraph)
                paragraph = []
                self.code_block(marker_width)
                continue
            paragraph.append(row)
            self.i += 1
        self.flush(paragraph)

    def flush(self, paragraph):
        # Inline markup may run from one line to the next, as in markdown.
        text = inline("\n".join(row.strip() for row in paragraph))
        for row in text.split("\n"):
            self.emit(line(row))

    def run(self, section, source):
        title = self.lines[0]
        m = re.fullmatch(r"# (\S+) — (.+)", title)
        if not m:
            sys.exit("md2man: the first line must be '# name — summary', not: " + title)
        name, summary = m.group(1), m.group(2)
        self.emit(
            '.TH %s %s "" "%s" "User Commands"' % (name.upper(), section, escape(source)),
            ".nh",
            ".SH NAME",
            "%s \\- %s" % (code(name), inline(summary)),
        )
        self.i = 1
        while self.i < len(self.lines):
            row = self.lines[self.i]
            stripped = row.strip()
            if stripped == "":
                self.i += 1
            elif row.startswith("## "):
                self.emit(".SH " + heading_text(row[3:].upper()))
                self.i += 1
            elif row.startswith("### "):
                self.emit(".SS " + heading_text(row[4:]))
                self.i += 1
            elif stripped.startswith("```"):
                self.emit(".PP")
                self.code_block(len(row) - len(row.lstrip()))
            elif stripped.startswith("|"):
                self.table()
            elif re.match(r"- ", row):
                self.list_item(2, "\\(bu", 2)
            elif re.match(r"\d+\. ", row):
                number = row.split(".", 1)[0]
                self.list_item(len(number) + 2, number + ".", len(number) + 2)
            else:
                self.emit(".PP")
                paragraph = []
                while self.i < len(self.lines):
                    row = self.lines[self.i]
                    s = row.strip()
                    if s == "" or row.startswith("#") or s.startswith(("```", "|")) or re.match(r"(- |\d+\. )", row):
                        break
                    paragraph.append(row)
                    self.i += 1
                self.flush(paragraph)
        return "\n".join(self.out) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: md2man.py INPUT.md OUTPUT SECTION SOURCE")
    source_path, output, section, source = sys.argv[1:]
    with open(source_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    page = Converter(lines).run(section, source)
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write(page)
    import os

    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
