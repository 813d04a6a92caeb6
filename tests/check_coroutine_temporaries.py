#!/usr/bin/env python3
"""Fails when a statement of the program that holds a co_await also builds a
braced temporary (`Type{...}`, a `{...}` argument) or a lambda that copies what
it captures.

GCC 12 builds such a temporary (an aggregate, and a lambda's closure is one)
in one place, copies its bytes into the coroutine's frame and destroys both:
whatever the temporary owns is released twice (the deployment settings'
QStringList of a `HttpTransportSettings{}` argument, once at the end of the
run). The temporary is named first instead:

    HttpTransportSettings http;
    QCoro::Task<> settingUp = setupErrors(std::move(runner), std::move(http));
    co_await std::move(settingUp);

Awaiters that hold only pointers, references and flags (trivially
destructible: two copies are harmless) are listed below and may be awaited as
braced temporaries. Lambda bodies inside the statement are statements of their
own and are looked at on their own.

Usage: check_coroutine_temporaries.py <dir> [<dir> ...]
"""

import os
import re
import sys

TRIVIAL_AWAITERS = {
    "BrowserRequestNextFrame",
    "FlightAwaiter",
    "LinkNextTurn",
    "SingleRequestCompletion",
    "SSOOutcomeAwaiter",
}

KEYWORDS = {"if", "for", "while", "switch", "try", "else", "do", "return", "co_return", "catch", "noexcept",
            "mutable", "const", "override", "final"}


def blank_comments_and_literals(text):
    """The text with comments, string and character literals blanked (same length, same lines)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] == '"' and i > 0 and text[i - 1] == "R":
            m = re.match(r'"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i)
            j = end + len(m.group(1)) + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            quote = text[i]
            j = i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def matching(text, start):
    """Index of the bracket closing the one at start."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for k in range(start, len(text)):
        c = text[k]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            stack.pop()
            if not stack:
                return k
    return len(text) - 1


def opens_lambda_body(text, brace):
    """Whether the { at brace opens a lambda's (or a function's) body."""
    before = text[:brace].rstrip()
    if before.endswith((")", "]")) or re.search(r"\b(mutable|noexcept)$", before):
        return True
    # A trailing return type: "-> QCoro::Task<bool> {".
    return re.search(r"->\s*[\w:<>,\s*&]+$", before) is not None


def statement_bounds(text, at):
    """The statement (or condition) around position at, without the bodies of the lambdas in it."""
    start = at
    depth = 0
    while start > 0:
        c = text[start - 1]
        if c in ")]":
            depth += 1
        elif c in "([":
            depth = max(depth - 1, 0)
        elif c in ";{}" and depth == 0:
            break
        start -= 1
    end = at
    depth = 0
    while end < len(text):
        c = text[end]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        end += 1
    return start, end


def without_lambda_bodies(text):
    out = []
    k = 0
    while k < len(text):
        if text[k] == "{" and opens_lambda_body(text, k):
            close = matching(text, k)
            out.append("{" + " " * (close - k - 1) + "}")
            k = close + 1
        else:
            out.append(text[k])
            k += 1
    return "".join(out)


def copying_captures(captures):
    """Whether a capture list copies anything (this and references are pointers)."""
    items = [item.strip() for item in captures.split(",") if item.strip()]
    return any(item != "this" and not item.startswith("&") for item in items)


def findings(text):
    for co_await in re.finditer(r"\bco_await\b", text):
        start, end = statement_bounds(text, co_await.start())
        statement = text[start:end]
        line = text.count("\n", 0, co_await.start()) + 1
        # Lambdas that copy what they capture.
        for lam in re.finditer(r"(^|[(,={]|\bco_await|\breturn)\s*\[", statement):
            open_bracket = lam.end() - 1
            close = matching(statement, open_bracket)
            rest = statement[close + 1:]
            if re.match(r"\s*(\(|\{|mutable|->)", rest) and copying_captures(statement[open_bracket + 1:close]):
                yield line, "a lambda that copies what it captures"
        flat = without_lambda_bodies(statement)
        # Braced temporaries: Type{...} or Type<...>{...}, and {...} arguments.
        for brace in re.finditer(r"\{", flat):
            k = brace.start()
            if opens_lambda_body(flat, k):
                continue
            before = flat[:k].rstrip()
            named = re.search(r"([A-Za-z_][\w:]*)\s*(<[^;{}()]*>)?$", before)
            if named:
                name = named.group(1).split("::")[-1]
                if name in KEYWORDS:
                    continue
                awaited = re.search(r"\bco_await\s*$", before[:named.start()])
                if awaited and name in TRIVIAL_AWAITERS:
                    continue
                yield line, "a braced temporary " + named.group(1) + "{...}"
            elif before.endswith(("(", ",")):
                yield line, "a braced {...} argument"


def main():
    errors = 0
    for src in sys.argv[1:]:
        for directory, _, files in os.walk(src):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    text = blank_comments_and_literals(f.read())
                if "co_await" not in text:
                    continue
                for line, what in sorted(set(findings(text))):
                    print(f"{path}:{line}: {what} in a co_await statement: name it first")
                    errors += 1
    if errors:
        print(f"{errors} braced temporary or copying lambda(s) in co_await statements")
        return 1
    print("no braced temporary nor copying lambda in the co_await statements of " + ", ".join(sys.argv[1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
