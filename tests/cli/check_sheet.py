#!/usr/bin/env python3
"""Reads a swatch sheet (HTML) or CSS custom properties back with real parsers, html5lib and
tinycss2 as Debian packages them, and checks them against what the palette holds.

Usage: check_sheet.py html|css FILE EXPECTED
EXPECTED: the title on its first line, then a line a colour: index, #hex, property (without
"--") and name, split by tabs; "\\t", "\\n" and "\\\\" in a name stand for themselves.
Exit status 0 when every check holds, 1 with the problems on standard error, 77 when the
parser is not installed.
"""
import sys


def unescaped(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def expected_colours(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    title = lines[0]
    colours = []
    for line in lines[1:]:
        if not line:
            continue
        index, hex_, prop, name = line.split("\t", 3)
        colours.append((int(index), hex_, prop, unescaped(name)))
    return title, colours


problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


def text_of(element):
    return "".join(element.itertext())


def check_html(path, title, colours):
    try:
        import html5lib
    except ImportError:
        print("skipped: python3-html5lib is not installed (.ci/install-deps installs it)")
        sys.exit(77)
    namespace = "{http://www.w3.org/1999/xhtml}"
    with open(path, "rb") as f:
        data = f.read()
    # Strict: any parse error (a stray "<", a bad character, a missing doctype) is a failure.
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True)
    try:
        document = parser.parse(data, transport_encoding="utf-8")
    except Exception as error:  # html5lib's ParseError names the position
        problems.append(f"not well-formed HTML: {error}")
        return
    expect(data.startswith(b"<!DOCTYPE html>"), "the page does not begin <!DOCTYPE html>")
    everything = list(document.iter())
    tags = [e.tag.replace(namespace, "") for e in everything if isinstance(e.tag, str)]

    # Nothing runs and nothing is fetched: no script, no frame or object, no resource by
    # address, no handler, no style that loads anything.
    for forbidden in ("script", "iframe", "object", "embed", "img", "link", "base", "audio",
                      "video", "source", "form", "noscript", "template", "svg", "math"):
        expect(forbidden not in tags, f"the page holds a <{forbidden}> element")
    for element in everything:
        if not isinstance(element.tag, str):
            continue
        for attribute, value in element.attrib.items():
            expect(attribute not in ("src", "href", "srcset", "action", "data", "poster"),
                   f"{element.tag} has a {attribute} attribute")
            expect(not attribute.startswith("on"), f"{element.tag} has a handler {attribute}")
            if attribute == "style":
                expect("url(" not in value.lower(), f"a style attribute fetches: {value}")
    styles = document.findall(f".//{namespace}style")
    expect(len(styles) == 1, f"{len(styles)} style elements, not one")
    for style in styles:
        sheet = text_of(style).lower()
        expect("url(" not in sheet and "@import" not in sheet and "@font-face" not in sheet,
               "the style sheet fetches something")
        expect("prefers-color-scheme: dark" in sheet, "the style sheet has no dark look")
    metas = [m.attrib for m in document.iter(f"{namespace}meta")]
    expect({"charset": "utf-8"} in metas, "the page does not say it is UTF-8")
    expect(not any("http-equiv" in m for m in metas), "a meta element acts as a header")

    titles = document.findall(f".//{namespace}title")
    expect(len(titles) == 1 and text_of(titles[0]) == title,
           f"the title is {[text_of(t) for t in titles]}, not {title!r}")
    headings = document.findall(f".//{namespace}h1")
    expect(len(headings) == 1 and text_of(headings[0]) == title,
           f"the heading is {[text_of(h) for h in headings]}, not {title!r}")

    lists = document.findall(f".//{namespace}ol")
    expect(len(lists) == 1, f"{len(lists)} lists of swatches, not one")
    if len(lists) != 1:
        return
    items = [e for e in lists[0] if e.tag == f"{namespace}li"]
    expect(len(items) == len(list(lists[0])), "the list holds more than its items")
    expect(len(items) == len(colours), f"{len(items)} swatches for {len(colours)} colours")
    for item, (index, hex_, _, name) in zip(items, colours):
        swatch, label = (list(item) + [None, None])[:2]
        where = f"swatch {index}"
        if swatch is None or label is None:
            problems.append(f"{where} lacks its colour or its label")
            continue
        style = swatch.attrib.get("style", "")
        expect(style.endswith(" " + hex_) and "see-through" in swatch.attrib.get("class", "")
               if len(hex_) == 9 else style == "background: " + hex_,
               f"{where} is painted {style!r}, not {hex_}")
        spans = {s.attrib.get("class"): text_of(s) for s in label.iter(f"{namespace}span")}
        codes = [text_of(c) for c in label.iter(f"{namespace}code")]
        expect(spans.get("index") == str(index), f"{where} is numbered {spans.get('index')!r}")
        expect(codes == [hex_], f"{where} says {codes}, not {hex_}")
        expect(spans.get("name", "") == name, f"{where} is named {spans.get('name')!r}, not {name!r}")


def check_css(path, title, colours):
    try:
        import tinycss2
    except ImportError:
        print("skipped: python3-tinycss2 is not installed (.ci/install-deps installs it)")
        sys.exit(77)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rules = tinycss2.parse_stylesheet(text, skip_comments=False, skip_whitespace=True)
    comments = [r for r in rules if r.type == "comment"]
    rules = [r for r in rules if r.type != "comment"]
    expect(len(comments) == 1 and comments[0].value.strip() == title,
           f"the comments are {[c.value for c in comments]}, not the title {title!r}")
    expect(len(rules) == 1, f"{len(rules)} rules, not one: {[r.type for r in rules]}")
    if not rules:
        return
    rule = rules[0]
    if rule.type != "qualified-rule":
        problems.append(f"the rule is a {rule.type}: {getattr(rule, 'message', '')}")
        return
    expect(tinycss2.serialize(rule.prelude).strip() == ":root",
           f"the rule is for {tinycss2.serialize(rule.prelude)!r}, not :root")
    declarations = [d for d in tinycss2.parse_declaration_list(rule.content, skip_comments=True,
                                                                skip_whitespace=True)]
    for d in declarations:
        expect(d.type == "declaration", f"not a declaration: {getattr(d, 'message', d.type)}")
    declarations = [d for d in declarations if d.type == "declaration"]
    expect(len(declarations) == len(colours),
           f"{len(declarations)} properties for {len(colours)} colours")
    names = [d.name for d in declarations]
    expect(len(set(names)) == len(names), "two properties have the same name")
    for declaration, (index, hex_, prop, _) in zip(declarations, colours):
        where = f"colour {index}"
        expect(declaration.name == "--" + prop, f"{where} is {declaration.name!r}, not --{prop}")
        # The name must come back as it is written: an identifier, not an escape or a mistake.
        again = tinycss2.parse_one_declaration(declaration.name + ": red")
        expect(again.type == "declaration" and again.name == declaration.name,
               f"{where}'s name {declaration.name!r} does not read back as itself")
        value = [t for t in declaration.value if t.type not in ("whitespace", "comment")]
        expect(len(value) == 1 and value[0].type == "hash" and "#" + value[0].value == hex_,
               f"{where} is {tinycss2.serialize(declaration.value)!r}, not {hex_}")
        expect(not declaration.important, f"{where} is !important")


def main():
    kind, path, expected = sys.argv[1:4]
    title, colours = expected_colours(expected)
    {"html": check_html, "css": check_css}[kind](path, title, colours)
    if problems:
        for problem in problems[:50]:
            print(f"FAIL: {path}: {problem}", file=sys.stderr)
        sys.exit(1)
    print(f"PASS: {path}: {len(colours)} colours")


main()
