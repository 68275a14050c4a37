#!/usr/bin/env python3
"""Fails when two source files of one library define the same file-local name.

A batched build (CORVANE_UNITY_BUILD) compiles several sources of a library as one unit, so a
helper in an unnamed namespace, or a static one, meets the helpers of the other files of its
batch: two of the same name in the same namespace stop the build. Which files share a batch
changes whenever a file is added, so the names must differ across the whole library, not only
within today's batches. Each FOLDER given is one library's or test program's sources (its .cpp
files, below it; several folders joined by commas make one); --exclude leaves out a folder below
it that belongs to another.

The scan reads declarations at namespace level: functions, variables and constants, types and
aliases. It does not parse C++; it knows enough of its shape to find those names.

Usage: check_unit_names.py FOLDER [--exclude FOLDER]... [FOLDER [--exclude FOLDER]...]...
       check_unit_names.py --self-test
"""

import os
import re
import sys
import tempfile

COMMENT_OR_TEXT = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.DOTALL)
PREPROCESSOR = re.compile(r'^\s*#[^\n]*(?:\\\n[^\n]*)*', re.MULTILINE)
TYPE = re.compile(r'\b(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)\s*(?::[^{]*)?$')
TEMPLATE = re.compile(r'^template\s*<')
NAMESPACE = re.compile(r'\bnamespace\s*([\w:]*)\s*$')
IDENTIFIER = re.compile(r'[A-Za-z_]\w*')


def blank(match):
    return re.sub(r'[^\n]', ' ', match.group(0))


def without_template_head(text):
    """Drops a leading `template <...>` with its nested angle brackets."""
    if not TEMPLATE.match(text):
        return text
    depth = 0
    for index, char in enumerate(text):
        if char == '<':
            depth += 1
        elif char == '>':
            depth -= 1
            if depth == 0:
                return text[index + 1:].strip()
    return text


def parameter_types(parameters):
    """A parameter list's types without the parameters' names and default values."""
    depth, pieces, piece = 0, [], ''
    for char in parameters:
        if char in '(<[{':
            depth += 1
        elif char in ')>]}':
            depth -= 1
        if char == ',' and depth == 0:
            pieces.append(piece)
            piece = ''
        else:
            piece += char
    pieces.append(piece)
    types = []
    for piece in pieces:
        piece = piece.split('=')[0].strip()
        if not piece or piece == 'void':
            continue
        words = re.findall(r'[\w:]+|[^\w\s]', piece)
        if len(words) > 1 and IDENTIFIER.fullmatch(words[-1]) and words[-1] not in (
                'int', 'char', 'long', 'short', 'unsigned', 'signed', 'double', 'float',
                'bool', 'const'):
            words = words[:-1]
        types.append(' '.join(words))
    return ', '.join(types)


def parameters_of(text, paren):
    depth = 0
    for index in range(paren, len(text)):
        if text[index] == '(':
            depth += 1
        elif text[index] == ')':
            depth -= 1
            if depth == 0:
                return text[paren + 1:index]
    return text[paren + 1:]


def declared_name(statement):
    """The name a namespace-level statement declares, with its parameter types if it is a
    function (overloads of other parameter types do not meet), or None. Aliases are left out: the same
    alias declared twice is allowed."""
    text = without_template_head(' '.join(statement.split()))
    alias = re.match(r'^using\s+(\w+)\s*=\s*(.+)$', text)
    if alias:
        # The same alias twice is allowed; the same name for two types is not.
        return alias.group(1) + ' = ' + alias.group(2).strip()
    if not text or text.startswith(('using ', 'namespace ', 'friend ', 'extern "',
                                    'static_assert')):
        return None
    match = TYPE.search(text)
    if match and '(' not in text:
        return match.group(1)
    head = text
    suffix = ''
    equals, paren = text.find('='), text.find('(')
    if equals >= 0 and (paren < 0 or equals < paren):
        head = text[:equals]
    elif paren >= 0:
        head = text[:paren]
        suffix = f'({parameter_types(parameters_of(text, paren))})'

    elif '{' in text:
        head = text[:text.index('{')]
    head = re.sub(r'\[[^\]]*\]\s*$', '', head.strip())
    # An operator, or a member defined outside its class (Class::name), is no file-local name.
    if re.search(r'\boperator\b', head) or re.search(r'::\s*~?\w+$', head):
        return None
    names = IDENTIFIER.findall(head)
    return names[-1] + suffix if names else None


def file_local_names(source, every=False):
    """(namespace path, name) of each file-local declaration of a source's text; with `every`,
    of each declaration at namespace level, as a header makes them."""
    text = COMMENT_OR_TEXT.sub(blank, source)
    text = PREPROCESSOR.sub(blank, text)
    found = []
    # Each open brace: ('named', name), ('unnamed', None) or ('block', None).
    stack = []
    statement = []

    def at_namespace_level():
        return all(kind != 'block' for kind, _ in stack)

    def local(text_so_far):
        if every or any(kind == 'unnamed' for kind, _ in stack):
            return True
        return re.match(r'\s*(?:inline\s+|constexpr\s+)*static\b', text_so_far) is not None

    def path():
        return '::'.join(name for kind, name in stack if kind == 'named')

    def close_statement():
        text_so_far = ''.join(statement)
        statement.clear()
        if not at_namespace_level() or not text_so_far.strip():
            return
        # An alias written in a source file is that file's alone, in any namespace.
        alias = re.match(r'\s*using\s+\w+\s*=', text_so_far) is not None
        if alias or local(text_so_far):
            name = declared_name(text_so_far)
            if name:
                found.append((path(), name))

    for char in text:
        if char == '{':
            text_so_far = ''.join(statement)
            namespace = NAMESPACE.search(text_so_far) if at_namespace_level() else None
            if namespace:
                statement.clear()
                name = namespace.group(1)
                stack.append(('named', name) if name else ('unnamed', None))
                continue
            close_statement()
            stack.append(('block', None))
        elif char == '}':
            if stack:
                stack.pop()
            statement.clear()
        elif char == ';':
            close_statement()
        elif at_namespace_level():
            statement.append(char)
    return found


def sources_of(folder, excluded):
    for directory, subfolders, files in os.walk(folder):
        subfolders[:] = sorted(d for d in subfolders
                               if os.path.join(directory, d) not in excluded)
        for name in sorted(files):
            if name.endswith('.cpp'):
                yield os.path.join(directory, name)


def header_functions(folders, excluded):
    """The functions the folders' headers declare at namespace level, by namespace and name."""
    declared = {}
    for folder in folders.split(','):
        for directory, subfolders, files in os.walk(folder):
            subfolders[:] = sorted(d for d in subfolders
                                   if os.path.join(directory, d) not in excluded)
            for name in sorted(files):
                if name.endswith('.h'):
                    path = os.path.join(directory, name)
                    with open(path, encoding='utf-8', errors='replace') as handle:
                        for namespace, found in file_local_names(handle.read(), every=True):
                            if '(' in found:
                                declared.setdefault((namespace, found.split('(')[0]),
                                                    os.path.relpath(path, folder))
    return declared


def clashes(folders, excluded):
    owners = {}
    base = os.path.commonpath([os.path.abspath(folder) for folder in folders.split(',')])
    for folder in folders.split(','):
        for path in sources_of(folder, excluded):
            with open(path, encoding='utf-8', errors='replace') as handle:
                for key in set(file_local_names(handle.read())):
                    owners.setdefault(key, []).append(os.path.relpath(os.path.abspath(path), base))
    found = [(key, files) for key, files in owners.items()
             if len(files) > 1 and ' = ' not in key[1]]
    # A file-local function named as one a header declares hides it, in a batch, from the
    # unnamed namespaces of the files after it.
    declared = header_functions(folders, excluded)
    for (namespace, name), files in owners.items():
        header = declared.get((namespace, name.split('(')[0])) if '(' in name else None
        if header:
            found.append(((namespace, name + ' (also declared in ' + header + ')'), files))
    aliases = {}
    for (namespace, name), files in owners.items():
        if ' = ' in name:
            alias, target = name.split(' = ', 1)
            aliases.setdefault((namespace, alias), []).append((target, files))
    for (namespace, alias), targets in aliases.items():
        if len(targets) > 1:
            files = sorted(file for _, listed in targets for file in listed)
            found.append(((namespace, alias + ' (an alias of different types)'), files))
    return sorted(found)


def check(groups):
    failures = []
    for folder, excluded in groups:
        for (namespace, name), files in clashes(folder, excluded):
            where = namespace + '::' + name if namespace else name
            library = folder.split(',')[0] + (',…' if ',' in folder else '')
            failures.append(f'{library}: {where} is defined file-locally in {", ".join(files)}')
    for failure in failures:
        print(failure)
    if failures:
        print('Give each a name of its own, or share one definition from a header.')
    return 1 if failures else 0


def parse(arguments):
    groups = []
    index = 0
    while index < len(arguments):
        if arguments[index] == '--exclude':
            groups[-1][1].add(os.path.normpath(arguments[index + 1]))
            index += 2
        else:
            groups.append((','.join(os.path.normpath(folder)
                                    for folder in arguments[index].split(',')), set()))
            index += 1
    return groups


def self_test():
    cases = {
        'a.cpp': '''namespace n { namespace {
QString textOf(const std::string& text) { return {}; }
constexpr int LIMIT = 4;
struct Row { int helper(); };
int Row::helper() { return 1; }
const char* note = "namespace { int hidden; }";
}
int shared(int);  // not file-local
static bool fromStatic(int) { return true; }
}''',
        'b.cpp': '''namespace n {
namespace {
QString textOf(const std::string& bytes) { return {}; }  // clashes
template <typename T> T clamp(T value) { return value; }
}
using Kind = other::Kind;  // the same name for another type, outside the unnamed namespace
namespace other { namespace { constexpr int LIMIT = 5; } }  // another namespace
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
int shared(int);
static bool fromStatic(int);
}''',
        'c.cpp': '''namespace n { namespace {
struct Row;
auto lambda = [](int x) { return x; };
int helper() { return 2; }  // a member elsewhere, not a clash
template <typename T> T clamp(T value) { return value; }
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Kind = Row::Kind;
QString textOf(const std::string& text, int limit) { return {}; }  // other parameters
} }''',
    }
    cases['h.h'] = 'namespace n { QLabel* caption(const QString& text); }'
    cases['c.cpp'] = cases['c.cpp'].replace('struct Row;', 'struct Row;\nQLabel* caption(int size);')
    with tempfile.TemporaryDirectory() as folder:
        for name, text in cases.items():
            with open(os.path.join(folder, name), 'w') as handle:
                handle.write(text)
        found = {(key, tuple(files)) for key, files in clashes(folder, set())}
    expected = {
        (('n', 'textOf(const std::string &)'), ('a.cpp', 'b.cpp')),
        (('n', 'Row'), ('a.cpp', 'c.cpp')),
        (('n', 'fromStatic(int)'), ('a.cpp', 'b.cpp')),
        (('n', 'clamp(T)'), ('b.cpp', 'c.cpp')),
        (('n', 'Kind (an alias of different types)'), ('b.cpp', 'c.cpp')),
        (('n', 'caption(int) (also declared in h.h)'), ('c.cpp',)),
    }
    if found != expected:
        print('found', sorted(found))
        print('expected', sorted(expected))
        return 1
    print('self-test passed')
    return 0


if __name__ == '__main__':
    if sys.argv[1:] == ['--self-test']:
        sys.exit(self_test())
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(parse(sys.argv[1:])))
