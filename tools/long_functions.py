#!/usr/bin/env python3
"""Lists the functions of our C++ sources that run over a number of lines.

    python3 tools/long_functions.py [--limit N] [PATH ...]

Without paths it scans every .h and .cpp of the tree except tests/ and the
build folders. A function is a brace block at namespace or class scope whose
head holds a parameter list; its length runs from the first line of its head
to its closing brace. Lambdas and local classes count toward the function
that holds them. Prints "file:line: name N lines" for each function over the
limit (60 by default), longest first, and exits with 1 when there is any.
The scan is textual (comments, strings and preprocessor lines set aside),
which is enough for the code as we write it.
"""

import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIPPED = {"tests", "build", ".git", ".ci", "cmake"}
CONTROL = {"if", "for", "while", "switch", "catch", "do", "else", "try", "return"}


def blanked(text):
    """The text with comments, string and character literals and preprocessor
    lines replaced by spaces, line breaks kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)  # a digit separator: 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j, n - 1) + 1 - i))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def head_kind(head):
    """'function', 'scope' (namespace, class, extern "C") or 'other' for the
    text between the previous ; { } and an opening brace."""
    words = re.findall(r"[A-Za-z_]\w*", head)
    if not words:
        return "other"
    if re.search(r"\b(namespace|class|struct|union|enum)\b", head) and "(" not in head:
        return "scope"
    if re.match(r"\s*extern\b", head) and "(" not in head:
        return "scope"
    if "(" not in head or ")" not in head:
        return "other"
    if words[0] in CONTROL:
        return "other"
    if re.search(r"=\s*$|\[[^\]]*\]\s*\(", head):
        return "other"  # an initializer or a lambda at file scope
    return "function"


def name_of(head):
    before = head[: head.find("(")] if "(" in head else head
    found = re.findall(r"[~A-Za-z_][\w:~<>]*(?:operator\s*\S+)?", before)
    return found[-1] if found else "?"


def long_functions(path, limit):
    text = blanked(path.read_text(encoding="utf-8"))
    stack = []  # (kind, start line, name)
    head_start = 0
    found = []
    line = 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c == "{":
            inside_function = any(kind == "function" for kind, _, _ in stack)
            head = text[head_start:i]
            kind = "other" if inside_function else head_kind(head)
            if kind == "function" and re.search(r"\)[^()]*[^:]:[^:][^{]*[\w>]\s*$", head):
                # A member's brace initializer in a constructor's list: the
                # head goes on to the body.
                stack.append(("init", 0, ""))
                continue
            lead = len(head) - len(head.lstrip())
            first = line - head[lead:].count("\n")
            stack.append((kind, first, name_of(head) if kind == "function" else ""))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, first, name = stack.pop()
                if kind == "init":
                    continue
                if kind == "function":
                    length = line - first + 1
                    if length > limit:
                        found.append((length, path, first, name))
            head_start = i + 1
        elif c == ";":
            head_start = i + 1
        elif c == ":" and text[i - 1 : i + 1] != "::" and text[i : i + 2] != "::":
            # An access label ends a head; a constructor's initializer list
            # keeps it (the head still holds its parameters before the colon).
            before = text[head_start:i]
            if re.search(r"\b(public|private|protected|signals|Q_SIGNALS)(\s+(slots|Q_SLOTS))?\s*$", before):
                head_start = i + 1
    return found


def sources(paths):
    if paths:
        for p in paths:
            p = pathlib.Path(p)
            if p.is_dir():
                yield from sorted(q for q in p.rglob("*") if q.suffix in (".h", ".cpp"))
            else:
                yield p
        return
    for p in sorted(ROOT.rglob("*")):
        rel = p.relative_to(ROOT)
        if rel.parts[0] in SKIPPED or rel.parts[0].startswith("build"):
            continue
        if p.suffix in (".h", ".cpp") and p.is_file():
            yield p


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    found = []
    for path in sources(args.paths):
        found += long_functions(path, args.limit)
    found.sort(key=lambda f: (-f[0], str(f[1]), f[2]))
    for length, path, first, name in found:
        try:
            shown = path.resolve().relative_to(ROOT)
        except ValueError:
            shown = path
        print(f"{shown}:{first}: {name} {length} lines")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
