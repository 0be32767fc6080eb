#!/usr/bin/env python3
"""Lists the mutants of the product's sources, one a line: file, line, operator, the mutant's
name in the list of equivalent ones, and the line that replaces it (empty for a removal), apart
by tabs. The name is the new line, trimmed, or for a removal "without: " and the line removed;
then " (#N)" when the file holds the line mutated more than once, for the Nth of them. Used by scripts/mutants.sh. Written in Python, which Debian
has, rather than awk: telling code from comments and literals, and matching brackets across a
line, needs a small scanner, which awk makes hard to read.

  mutants_list.py ROOT FILE...   every mutant of the files (paths relative to ROOT)
  --lines FILE:N,N,...           only mutants on those lines of FILE (may repeat)
"""
import re
import sys

# Statements that open a brace of their own kind: braces after these hold no statements.
TYPE_HEAD = re.compile(r"\b(namespace|struct|class|enum|union)\b")
# Comparisons as clang-format writes them, with a space each side; a template's brackets have
# none before them.
RELATIONAL = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
TURNED = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
LOGICAL = re.compile(r"(?<=\s)(&&|\|\|)(?=\s)")
INTEGER = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.])")
BOOLEAN = re.compile(r"\b(true|false|TRUE|FALSE)\b")
SWAPPED = {"true": "false", "false": "true", "TRUE": "FALSE", "FALSE": "TRUE"}
CONDITION = re.compile(r"\b(if|while) \(")
FLAG_CHAIN = re.compile(r"[A-Za-z_][\w:]*(?: \| [A-Za-z_][\w:]*)+")
STATEMENT = re.compile(r"^(\s*)(\S.*;)\s*$")
# Lines that end in a semicolon and are no statement to remove.
NOT_A_STATEMENT = re.compile(
    r"^\s*(case\b|default\b|using\b|typedef\b|template\b|static_assert\b|"
    r"public:|private:|protected:)|= (delete|default);\s*$")
# A declaration with an initial value: removing it only breaks the build. One without (an
# object that does its work in its constructor) is kept.
INITIALISED = re.compile(
    r"^\s*(?:(?:const|constexpr|static|struct|unsigned)\s+)*[A-Za-z_][\w:]*(?:<[^;]*>)?[\s*&]+"
    r"(?:const\s+)?[A-Za-z_]\w*\s*(?:=|\{|\[|\().*;\s*$")
CALL = re.compile(r"^\s*[\w:.>\-\[\]]+\(.*\);$")
RETURN = re.compile(r"^\s*return\b.*;\s*$")

OPERATORS = ["relational", "logical", "negate", "constant", "boolean", "call", "statement",
             "flag", "return"]


def mask(text):
    """The text with every character inside a comment, a string or a character literal turned
    into \\x01, so that no operator finds anything there; line ends stay."""
    out = []
    i, n = 0, len(text)
    state = None
    while i < n:
        c = text[i]
        two = text[i:i + 2]
        if state is None:
            if two == "//":
                state = "line"
                out.append("\x01\x01")
                i += 2
                continue
            if two == "/*":
                state = "block"
                out.append("\x01\x01")
                i += 2
                continue
            if c in "\"'":
                # A digit separator (1'000) is no literal; the product has none.
                state = c
                out.append("\x01")
                i += 1
                continue
            out.append(c)
        elif state == "line":
            if c == "\n":
                state = None
                out.append(c)
            else:
                out.append("\x01")
        elif state == "block":
            if two == "*/":
                state = None
                out.append("\x01\x01")
                i += 2
                continue
            out.append(c if c == "\n" else "\x01")
        else:
            if c == "\\":
                out.append("\x01\x01")
                i += 2
                continue
            if c == state:
                state = None
            out.append(c if c == "\n" else "\x01")
        i += 1
    return "".join(out)


def matching(code, open_at):
    """Index of the bracket that closes the one at `open_at` on the same line, or -1."""
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def balanced(code):
    return code.count("(") == code.count(")") and code.count("{") == code.count("}")


def one_off(literal, suffix):
    value = int(literal, 16) if literal[:2] in ("0x", "0X") else int(literal)
    out = []
    for changed in (value + 1, value - 1):
        if changed < 0 and suffix:
            continue
        if literal[:2] in ("0x", "0X"):
            digits = "%X" if any(ch in "ABCDEF" for ch in literal[2:]) else "%x"
            text = literal[:2] + digits % changed if changed >= 0 else str(changed)
        else:
            text = str(changed)
        out.append(text + suffix)
    return out


def mutants_of(path, text):
    """(line number, operator, replacement line) for every mutant of one file."""
    lines = text.split("\n")
    masked = mask(text).split("\n")
    header = path.endswith(".h")
    found = []
    # Kinds of the open braces: "code" inside functions, "type" in namespaces and types.
    braces = []
    head = ""
    for index, (line, code) in enumerate(zip(lines, masked)):
        number = index + 1
        stripped = code.strip()
        in_code = bool(braces) and braces[-1] == "code"
        if stripped.startswith("#") or not stripped:
            continue

        def add(operator, start, end, replacement):
            found.append((number, operator, line[:start] + replacement + line[end:]))

        for m in RELATIONAL.finditer(code):
            add("relational", m.start(), m.end(), TURNED[m.group(1)])
        for m in LOGICAL.finditer(code):
            add("logical", m.start(), m.end(), "||" if m.group(1) == "&&" else "&&")
        for m in CONDITION.finditer(code):
            open_at = m.end() - 1
            close_at = matching(code, open_at)
            if close_at > 0:
                inner = line[open_at + 1:close_at]
                add("negate", open_at, close_at + 1, "(!(" + inner + "))")
        for m in INTEGER.finditer(code):
            for text_ in one_off(m.group(1), m.group(2)):
                add("constant", m.start(), m.end(), text_)
        for m in BOOLEAN.finditer(code):
            add("boolean", m.start(), m.end(), SWAPPED[m.group(1)])
        for m in FLAG_CHAIN.finditer(code):
            operands = m.group(0).split(" | ")
            for drop in range(len(operands)):
                kept = operands[:drop] + operands[drop + 1:]
                add("flag", m.start(), m.end(), " | ".join(kept))
        statement = STATEMENT.match(code)
        if (in_code and not header and statement and balanced(code) and not head.strip() and
                not NOT_A_STATEMENT.search(code) and not INITIALISED.match(code) and
                not stripped.startswith("}")):
            if RETURN.match(code):
                # An early return: one that a closing brace of an inner block follows.
                following = next((c.strip() for c in masked[index + 1:] if c.strip()), "")
                if following.startswith("}") and len(braces) >= 2 and braces[-2] == "code":
                    found.append((number, "return", ""))
            else:
                operator = "call" if CALL.match(code) else "statement"
                found.append((number, operator, ""))

        for c in code:
            if c in ";{}":
                if c == "{":
                    braces.append("type" if TYPE_HEAD.search(head) else "code")
                elif c == "}" and braces:
                    braces.pop()
                head = ""
            else:
                head += c
        head += " "
    return found


def main(argv):
    root = argv[1]
    wanted = {}
    files = []
    args = argv[2:]
    while args:
        if args[0] == "--lines":
            name, numbers = args[1].rsplit(":", 1)
            wanted[name] = {int(n) for n in numbers.split(",") if n}
            args = args[2:]
        else:
            files.append(args[0])
            args = args[1:]
    for path in files:
        with open(root + "/" + path, encoding="utf-8") as source:
            text = source.read()
        lines = text.split("\n")
        for number, operator, replacement in mutants_of(path, text):
            if path in wanted and number not in wanted[path]:
                continue
            if wanted and path not in wanted:
                continue
            name = replacement.strip() or "without: " + lines[number - 1].strip()
            # A line that the file holds more than once is told by which one it is.
            original = lines[number - 1].strip()
            same = [n for n, text in enumerate(lines, 1) if text.strip() == original]
            if len(same) > 1:
                name += " (#%d)" % (same.index(number) + 1)
            print("%s\t%d\t%s\t%s\t%s" % (path, number, operator, name, replacement))


if __name__ == "__main__":
    main(sys.argv)
