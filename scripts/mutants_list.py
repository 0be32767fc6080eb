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
             "flag", "return", "sibling", "row", "string", "argument", "compound", "reset"]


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


# Constants of one kind and type, each swapped for a sibling that a fault of "the right thing done
# to the wrong object" would name instead: the next of its group, round.
SIBLING_GROUPS = [
    ["POLLIN", "POLLOUT"],
    ["EAGAIN", "EINTR"],
    ["EWOULDBLOCK", "EINTR"],
    ["EINVAL", "EILSEQ"],
    ["SIGINT", "SIGQUIT", "SIGTERM", "SIGHUP", "SIGTSTP", "SIGWINCH", "SIGCONT", "SIGTTOU"],
    ["STD_INPUT_HANDLE", "STD_OUTPUT_HANDLE"],
    ["STD_ERROR_HANDLE", "STD_OUTPUT_HANDLE"],
    ["GetConsoleCP", "GetConsoleOutputCP"],
    ["SetConsoleCP", "SetConsoleOutputCP"],
    ["STDIN_FILENO", "STDOUT_FILENO"],
    ["STDERR_FILENO", "STDOUT_FILENO"],
    ["F_GETFL", "F_GETFD"],
    ["F_SETFL", "F_SETFD"],
    ["TCSADRAIN", "TCSAFLUSH"],
    ["TCSANOW", "TCSADRAIN"],
    ["WAIT_OBJECT_0", "WAIT_TIMEOUT"],
    ["ERROR_IO_PENDING", "ERROR_IO_INCOMPLETE"],
    ["ERROR_BROKEN_PIPE", "ERROR_NO_DATA"],
    ["ERROR_PIPE_BUSY", "ERROR_FILE_NOT_FOUND"],
]
SIBLING = {}
for group in SIBLING_GROUPS:
    for i, name in enumerate(group):
        SIBLING.setdefault(name, group[(i + 1) % len(group)])
SIBLING_NAME = re.compile(r"\b(" + "|".join(sorted(SIBLING, key=len, reverse=True)) + r")\b")
# An array's brace initialiser: `name[] = {` or `name[N] = {`.
TABLE_HEAD = re.compile(r"([A-Za-z_]\w*)\s*\[[^\]]*\]\s*=\s*\{")
# An argument that is a name alone (a variable, a member, its address), which another of the
# same call may stand for.
NAME_ARGUMENT = re.compile(r"^&?[A-Za-z_]\w*(?:(?:\.|->)[A-Za-z_]\w*)*$")
NOT_A_NAME = {"nullptr", "true", "false", "TRUE", "FALSE", "NULL"}
CALLED = re.compile(r"\b([A-Za-z_][\w:]*)\(")
NOT_CALLED = {"if", "while", "for", "switch", "return", "sizeof", "alignof", "decltype",
              "static_assert", "static_cast", "reinterpret_cast", "const_cast", "noexcept"}
COMPOUND = re.compile(r"(?<=\s)(\+=|-=|\|=)(?=\s)")
# A value given where a variable or member is declared, which leaves it unset without:
# `T name{};`, `T name = {};`, `T name[N] = {};`, `T name = value;` of a member.
RESET = re.compile(
    r"^(\s*(?:(?:static|struct|volatile|unsigned|mutable)\s+)*[A-Za-z_][\w:]*(?:<[^;]*>)?[\s*]+"
    r"[A-Za-z_]\w*(?:\[[^\]]*\])*)(\s*=\s*[^;]+|\{[^;]*\})(;\s*)$")
FUNCTION_NAME = re.compile(r"(~?[A-Za-z_][\w:~]*)\s*\(")
DECLARED_NAME = re.compile(r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|;|$)")


def spaced(text):
    return re.sub(r"\s+", " ", text).strip()


def same_kind(first, second):
    """Whether two names may well be of one type, short of knowing their types: both an address
    or neither, and both a constant's capitals or neither."""
    def constant(name):
        return name.lstrip("&").isupper()
    return first.startswith("&") == second.startswith("&") and constant(first) == constant(second)


def literal_spans(line, code):
    """(start, end) of each string literal in one line, its quotes included."""
    spans = []
    i = 0
    while i < len(code):
        if code[i] == "\x01" and line[i] == '"':
            j = i
            while j < len(code) and code[j] == "\x01":
                j += 1
            # The mask runs on into a literal or comment that follows; the literal ends at its
            # closing quote.
            k = i + 1
            while k < j:
                if line[k] == "\\":
                    k += 2
                    continue
                if line[k] == '"':
                    break
                k += 1
            spans.append((i, k + 1))
            i = k + 1
        else:
            i += 1
    return spans


def arguments(code, open_at, close_at):
    """(start, end) of each argument between the brackets at open_at and close_at, trimmed."""
    spans = []
    depth = 0
    begin = open_at + 1
    for i in range(open_at + 1, close_at + 1):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}" and depth > 0:
            depth -= 1
        elif (c == "," and depth == 0) or i == close_at:
            a, b = begin, i
            while a < b and code[a] == " ":
                a += 1
            while b > a and code[b - 1] == " ":
                b -= 1
            spans.append((a, b))
            begin = i + 1
    return spans


def table_rows(code, start):
    """(start, end) of each item at the top level of the brace at `start` that closes on the
    same line, each with the comma and spaces after it; None when it does not close there."""
    depth = 0
    items = []
    begin = start + 1
    for i in range(start, len(code)):
        c = code[i]
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
            if depth == 0:
                if code[begin:i].strip():
                    items.append((begin, i))
                return items
        elif c == "," and depth == 1:
            items.append((begin, i + 1))
            begin = i + 1
    return None


def mutants_of(path, text):
    """(line number, operator, replacement line, where, before, after) for every mutant of one
    file: `where` names the function (or, outside one, what is declared) that holds it, and
    `before` and `after` its change with a word of context each side, for its name."""
    lines = text.split("\n")
    masked = mask(text).split("\n")
    header = path.endswith(".h")
    found = []
    # Kinds of the open braces: "code" inside functions, "type" in namespaces and types, each
    # with the name of the function or the object it opens.
    braces = []
    names = []
    head = ""
    # The table whose rows are being read (its name), and the depth of its brace.
    table = None
    flat = "\n".join(lines)
    offsets = []
    at = 0
    for line in lines:
        offsets.append(at)
        at += len(line) + 1
    for index, (line, code) in enumerate(zip(lines, masked)):
        number = index + 1
        stripped = code.strip()
        in_code = bool(braces) and braces[-1] == "code"
        if stripped.startswith("#") or not stripped:
            continue
        function = next((names[i] for i in range(len(braces)) if braces[i] == "code"), None)
        if function is None:
            statement_head = spaced(head + " " + code)
            m = FUNCTION_NAME.search(statement_head)
            d = DECLARED_NAME.search(statement_head)
            if m and (not d or m.start() <= d.start()):
                function = m.group(1)
            else:
                function = d.group(1) if d else "-"
        base = offsets[index]

        def add(operator, start, end, replacement):
            # A word each side, found across line ends, so that a line wrapped anew keeps it.
            before_text = flat[:base + start].rstrip()
            after_text = flat[base + end:].lstrip()
            left = re.search(r"(\w+|[^\w\s]+)$", before_text)
            right = re.match(r"(\w+|[^\w\s]+)", after_text)
            left = left.group(1) + " " if left else ""
            right = " " + right.group(1) if right else ""
            original = line[start:end]
            found.append((number, operator, line[:start] + replacement + line[end:], function,
                          spaced(left + original + right), spaced(left + replacement + right)))

        def remove(operator, replacement=""):
            found.append((number, operator, replacement, function, "without: " + spaced(line),
                          ""))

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
        for m in SIBLING_NAME.finditer(code):
            add("sibling", m.start(), m.end(), SIBLING[m.group(1)])
        for m in COMPOUND.finditer(code):
            add("compound", m.start(), m.end(), "=")
        if in_code or header:
            for m in CALLED.finditer(code):
                if m.group(1) in NOT_CALLED:
                    continue
                close_at = matching(code, m.end() - 1)
                if close_at < 0:
                    continue
                spans = arguments(code, m.end() - 1, close_at)
                for (a, b), (c, d) in zip(spans, spans[1:]):
                    first, second = line[a:b], line[c:d]
                    if (first != second and NAME_ARGUMENT.match(first) and
                            NAME_ARGUMENT.match(second) and first not in NOT_A_NAME and
                            second not in NOT_A_NAME and same_kind(first, second)):
                        add("argument", a, d, second + line[b:c] + first)
        reset = RESET.match(code)
        if (reset and not head.strip() and not re.search(r"\b(const|constexpr|return)\b", code)
                and "(" not in reset.group(1) and reset.group(2).strip() not in ("= delete",
                                                                                 "= default")):
            add("reset", reset.end(1), reset.end(2), "")

        # The rows of an array's table: one removed, or a string of one changed.
        rows = []
        if table is not None:
            # A row a line, as clang-format lays out a long table.
            if stripped not in ("};", "}"):
                rows.append((len(line) - len(line.lstrip()), len(code.rstrip())))
        else:
            for m in TABLE_HEAD.finditer(code):
                items = table_rows(code, m.end() - 1)
                if items is not None and len(items) > 1:
                    rows.extend(items)
        if rows:
            for a, b in rows:
                kept = (line[:a] + line[b:]).rstrip()
                row = line[a:b].strip()
                found.append((number, "row", kept if kept.strip() else "", function,
                              "without: " + spaced(row), ""))
                for c, d in literal_spans(line, code):
                    if a <= c < b:
                        add("string", c, d, '"~' + line[c + 1:d])
        if table is None:
            m = TABLE_HEAD.search(code)
            if m and table_rows(code, m.end() - 1) is None and code.rstrip().endswith("{"):
                table = len(braces)
        elif stripped.startswith("}"):
            table = None

        statement = STATEMENT.match(code)
        if (in_code and not header and statement and balanced(code) and not head.strip() and
                not NOT_A_STATEMENT.search(code) and not INITIALISED.match(code) and
                not stripped.startswith("}")):
            if RETURN.match(code):
                # An early return: one that a closing brace of an inner block follows.
                following = next((c.strip() for c in masked[index + 1:] if c.strip()), "")
                if following.startswith("}") and len(braces) >= 2 and braces[-2] == "code":
                    remove("return")
            else:
                remove("call" if CALL.match(code) else "statement")

        for c in code:
            if c in ";{}":
                if c == "{":
                    kind = "type" if TYPE_HEAD.search(head) else "code"
                    name = "-"
                    if kind == "code" and "code" not in braces:
                        m = FUNCTION_NAME.search(spaced(head))
                        d = DECLARED_NAME.search(spaced(head))
                        if m and (not d or m.start() <= d.start()):
                            name = m.group(1)
                        elif d:
                            name = d.group(1)
                    braces.append(kind)
                    names.append(name)
                elif c == "}" and braces:
                    braces.pop()
                    names.pop()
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
        found = mutants_of(path, text)
        # A change that its function holds more than once is told by which one it is.
        names = []
        for number, operator, replacement, where, before, after in found:
            change = before if not after and before.startswith("without: ") else \
                before + " => " + after
            names.append("%s | %s" % (where, change))
        total = {}
        for (_, operator, *_), name in zip(found, names):
            total[operator, name] = total.get((operator, name), 0) + 1
        seen = {}
        for (number, operator, replacement, _, _, _), name in zip(found, names):
            key = (operator, name)
            seen[key] = seen.get(key, 0) + 1
            if total[key] > 1:
                name += " (#%d)" % seen[key]
            if path in wanted and number not in wanted[path]:
                continue
            if wanted and path not in wanted:
                continue
            print("%s\t%d\t%s\t%s\t%s" % (path, number, operator, name, replacement))


if __name__ == "__main__":
    main(sys.argv)
