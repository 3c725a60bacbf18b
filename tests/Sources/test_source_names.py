"""The libraries build as unity batches and the test files of a folder link into one executable.

Both are safe only while names stay apart: in a unity batch, two sources' file-local functions of
one name become overloads of each other, and a call can silently reach the other file's function;
in a folder's test executable, which compiles in unity batches too, two files defining one global
class or inline function break the one-definition rule without a word from the linker. These checks name the files that clash.
"""

import collections
import os
import re
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Sources of each unity library, as CMakeLists.txt collects them.
LIBRARIES = {
    "lirn_platform": (["Platform"], []),
    "drellin_core": (["Drellin"], ["Drellin/Views/", "Drellin/App/", "Drellin/main.cpp"]),
    "drellin_views": (["Drellin/Views", "Drellin/App"], []),
    "parlvane_core": (["Parlvane"], ["Parlvane/main.cpp"]),
}

KEYWORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "alignof", "decltype",
            "static_assert", "operator", "noexcept", "requires", "defined", "alignas"}


def strip_code(text):
    """The text with comments, string and character literals and preprocessor lines blanked."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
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
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i + raw.end())
            i = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""')
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                # A digit separator, as in 1'000.
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""' if c == '"' else "' '")
            continue
        out.append(c)
        i += 1
    return "".join(out)


def matching_paren_start(header, close):
    depth = 0
    for k in range(close, -1, -1):
        if header[k] == ")":
            depth += 1
        elif header[k] == "(":
            depth -= 1
            if depth == 0:
                return k
    return -1


def declared_name(header, ends_with_brace):
    """(kind, name) of a namespace-scope declaration whose text is `header`, or None."""
    header = " ".join(header.split())
    header = re.sub(r"^(?:template\s*<.*?>\s*)+", "", header)
    header = re.sub(r"\[\[[^\]]*\]\]", "", header).strip()
    if not header or header.startswith(("using ", "typedef ", "friend ", "extern template")):
        return None
    if re.match(r"^(?:Q_[A-Z_]+|QTEST_[A-Z_]+)\s*\(", header):
        return None
    kind_match = re.match(r"^(?:(?:static|inline|constexpr|const)\s+)*(class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?(?::[^;]*)?$", header)
    if kind_match and ends_with_brace:
        return ("type", kind_match.group(2))
    if ends_with_brace:
        # A function definition: the name before the parameter list (the last top-level
        # parentheses), unless it is qualified (a member defined out of its class).
        body = re.sub(r"(?:\s*(?:const|noexcept(?:\([^)]*\))?|override|final|volatile|&|&&|->\s*[\w:<>,\s\*&]+))*\s*$", "", header)
        body = re.sub(r"\s*:\s*\w+\s*[\(\{].*$", "", body) if ") :" in body else body
        if not body.endswith(")"):
            return None
        start = matching_paren_start(body, len(body) - 1)
        if start <= 0:
            return None
        name_match = re.search(r"(~?[\w]+)\s*$", body[:start])
        if not name_match or name_match.group(1) in KEYWORDS:
            return None
        before = body[:name_match.start()].rstrip()
        if before.endswith("::") or before.endswith("operator"):
            return None
        if "=" in body[:start]:
            return None
        return ("function", name_match.group(1))
    # A variable.
    var = re.match(r"^(?:[\w:<>,\*&\s]+?)\b(\w+)\s*(?:\[[^\]]*\])?\s*(?:=.*|\{.*\}|\(.*\))?$", header)
    if var and not re.search(r"\(\s*\)\s*$", header.split("=")[0]) and "(" not in header.split("=")[0]:
        if var.group(1) not in KEYWORDS and " " in header.split("=")[0].strip():
            return ("variable", var.group(1))
    return None


def namespace_scope_names(path):
    """[(kind, name, file_local)] of the classes, functions and variables a source defines at
    namespace scope."""
    with open(path, encoding="utf-8") as f:
        code = strip_code(f.read())
    names = []
    stack = []  # "anon", "named", "linkage", "other"
    spaces = []  # the named namespaces around the current point
    header_start = 0
    i = 0
    n = len(code)
    parens = 0  # braces inside parentheses are values (a default argument's {}), not blocks
    while i < n:
        c = code[i]
        at_namespace_scope = all(kind in ("anon", "named", "linkage") for kind in stack)
        if c in "([":
            parens += 1
        elif c in ")]":
            parens = max(0, parens - 1)
        elif parens:
            pass
        elif c == "{":
            header = code[header_start:i]
            stripped = " ".join(header.split())
            if re.search(r"(?:^|\s)namespace\s*$", stripped):
                stack.append("anon")
            elif re.search(r"(?:^|\s)(?:inline\s+)?namespace\s+[\w:]+\s*$", stripped):
                stack.append("named")
                spaces.append(re.search(r"namespace\s+([\w:]+)\s*$", stripped).group(1))
            elif re.search(r'extern\s+""\s*$', stripped):
                stack.append("linkage")
            else:
                if at_namespace_scope:
                    found = declared_name(header, True)
                    if found:
                        local = "anon" in stack or bool(re.match(r"^\s*(?:template\s*<.*?>\s*)?static\b", header, re.S))
                        names.append((found[0], "::".join(spaces + [found[1]]), local))
                stack.append("other")
            header_start = i + 1
        elif c == "}":
            if stack and stack.pop() == "named":
                spaces.pop()
            header_start = i + 1
        elif c == ";":
            if at_namespace_scope:
                header = code[header_start:i]
                found = declared_name(header, False)
                if found:
                    local = ("anon" in stack or bool(re.match(r"^\s*static\b", header))
                             or bool(re.match(r"^\s*(?:static\s+)?(?:constexpr|const)\b", header)))
                    names.append((found[0], "::".join(spaces + [found[1]]), local))
            header_start = i + 1
        i += 1
    return names


def sources(folders, excluded):
    found = []
    for folder in folders:
        for directory, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if not name.endswith(".cpp"):
                    continue
                relative = os.path.relpath(os.path.join(directory, name), ROOT)
                if not any(relative.startswith(prefix) for prefix in excluded):
                    found.append(relative)
    return sorted(found)


def clashes(files, wanted):
    """{name: [files]} for names that `wanted(kind, local)` selects and that more than one file
    defines."""
    owners = collections.defaultdict(set)
    for path in files:
        for kind, name, local in namespace_scope_names(os.path.join(ROOT, path)):
            if wanted(kind, local):
                owners[name].add(path)
    return {name: sorted(paths) for name, paths in owners.items() if len(paths) > 1}


class SourceNames(unittest.TestCase):
    def test_scanner_reads_namespaces_and_linkage(self):
        import tempfile
        sample = (
            '#include "x.h"\n'
            "// void commented(int);\n"
            "namespace {\n"
            "const QString text = u\"a { b\"_s;\n"
            "bool isBlank(const QString &text, const QStringList &more = {})\n{\n    return text.trimmed().isEmpty();\n}\n"
            "struct Job\n{\n    int count = 0;\n};\n"
            "} // namespace\n"
            "static int helper(int a) { return a; }\n"
            "class Widget : public QWidget\n{\n    void paintEvent(QPaintEvent *) override {}\n};\n"
            "inline QString shared() { return {}; }\n"
            "void Widget::update(int x)\n{\n    if (x) {\n    }\n}\n"
            "namespace Theme {\nQFont font(int size)\n{\n    return {};\n}\n}\n"
            'QByteArray raw = R"(})";\n'
        )
        with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
            f.write(sample)
        try:
            names = namespace_scope_names(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(
            sorted(names),
            sorted([
                ("variable", "text", True),
                ("function", "isBlank", True),
                ("type", "Job", True),
                ("function", "helper", True),
                ("type", "Widget", False),
                ("function", "shared", False),
                ("function", "Theme::font", False),
                ("variable", "raw", False),
            ]),
        )

    def test_file_local_functions_of_a_library_have_names_of_their_own(self):
        for library, (folders, excluded) in LIBRARIES.items():
            with self.subTest(library=library):
                found = clashes(sources(folders, excluded), lambda kind, local: kind == "function" and local)
                self.assertEqual(found, {}, "file-local functions of one name in one unity library: "
                                 "rename one, or share one helper")

    def test_test_files_of_a_folder_define_no_name_twice(self):
        folders = collections.defaultdict(list)
        for path in sources(["tests"], ["tests/support/", "tests/fixtures/"]):
            if os.path.basename(path).startswith("tst_"):
                folders[os.path.dirname(path)].append(path)
        for folder, files in sorted(folders.items()):
            with self.subTest(folder=folder):
                found = clashes(files, lambda kind, local: True)
                self.assertEqual(found, {}, "test files of one folder (one executable, compiled in "
                                 "unity batches) define one name twice: rename one")


if __name__ == "__main__":
    unittest.main()
