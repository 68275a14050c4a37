#!/usr/bin/env python3
"""Generates both sides of the core interface from its description files.

Reads every *.idl file of the description folder and writes, into the output folder:
  public/corvane_ffi.h                 the public C header
  public/corvane_ffi_checksums.inc     the checksum functions as an X-macro list (for C tests)
  core/interface/core_generated.h/.cpp the core's records, readers, writers, operation declarations
  core/interface/core_exports.cpp      the exported functions with their frames and checksums
  app/bindings/app_generated.h/.cpp    the application's records, converters and binding classes
  app/bindings/app_checksums.cpp       the values the application expects from the core
"""

import argparse
import hashlib
import os
import re
import sys

PRIMITIVES = ["Bool", "UInt8", "UInt32", "Int32", "UInt64", "Int64", "String", "Data"]

CPP_SCALARS = {
    "Bool": "bool",
    "UInt8": "std::uint8_t",
    "UInt32": "std::uint32_t",
    "Int32": "std::int32_t",
    "UInt64": "std::uint64_t",
    "Int64": "std::int64_t",
}

C_SCALARS = {
    "Bool": "int8_t",
    "UInt8": "uint8_t",
    "UInt32": "uint32_t",
    "Int32": "int32_t",
    "UInt64": "uint64_t",
    "Int64": "int64_t",
}

# Names that cannot be C++ identifiers (keywords, or macros of the C library).
RESERVED = {
    "stdout", "stderr", "stdin", "errno", "assert", "default", "delete", "new", "class",
    "namespace", "operator", "template", "private", "public", "protected", "union", "register",
    "this", "friend", "virtual", "switch", "case", "for", "while", "do", "if", "else", "return",
    "struct", "enum", "typename", "using", "auto", "char", "int", "long", "short", "signed",
    "unsigned", "void", "volatile", "const", "static", "extern", "inline", "explicit", "mutable",
    "bool", "true", "false", "try", "catch", "throw", "goto", "break", "continue", "export",
    "module", "import", "concept", "requires", "and", "or", "not", "xor",
}


# The application's converters are spread over this many source files (see CMakeLists.txt).
APP_CONVERTER_PARTS = 4


class DescriptionError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Types


class Type:
    def __init__(self, kind, name=None, inner=None):
        self.kind = kind  # "primitive", "optional", "sequence", "named"
        self.name = name
        self.inner = inner

    def __str__(self):
        if self.kind == "optional":
            return "Optional<%s>" % self.inner
        if self.kind == "sequence":
            return "Sequence<%s>" % self.inner
        return self.name


def parse_type(text, where):
    text = text.strip()
    match = re.fullmatch(r"(Optional|Sequence)<(.+)>", text)
    if match:
        inner = parse_type(match.group(2), where)
        return Type("optional" if match.group(1) == "Optional" else "sequence", inner=inner)
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", text):
        raise DescriptionError("%s: bad type '%s'" % (where, text))
    if text in PRIMITIVES:
        return Type("primitive", name=text)
    return Type("named", name=text)


# ---------------------------------------------------------------------------------------------
# Declarations


class Field:
    def __init__(self, name, type_, secret=False):
        self.name = name
        self.type = type_
        self.secret = secret


class Record:
    def __init__(self, name, fields):
        self.name = name
        self.fields = fields


class Enum:
    def __init__(self, name, cases):
        self.name = name
        self.cases = cases


class Error:
    def __init__(self, name, case, fields):
        self.name = name
        self.case = case
        self.fields = fields


class Operation:
    def __init__(self, kind, owner, name, args, result, throws):
        self.kind = kind  # "constructor", "method", "func", "callback"
        self.owner = owner  # object or callback name, None for a process-wide function
        self.name = name
        self.args = args
        self.result = result  # Type or None
        self.throws = throws  # error name or None


class Object:
    def __init__(self, name):
        self.name = name
        self.constructors = []
        self.methods = []


class Callback:
    def __init__(self, name):
        self.name = name
        self.methods = []


class Description:
    def __init__(self):
        self.records = {}
        self.enums = {}
        self.errors = {}
        self.objects = {}
        self.callbacks = {}
        self.functions = []
        self.order = []  # record, enum and error names in file order

    def declare(self, name, where):
        known = (self.records, self.enums, self.errors, self.objects, self.callbacks)
        if any(name in table for table in known) or name in PRIMITIVES:
            raise DescriptionError("%s: '%s' is declared twice" % (where, name))


OPERATION_RE = re.compile(
    r"(constructor|method|function)\s+([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)\s*"
    r"(?:->\s*([A-Za-z0-9_<>\s]+?))?\s*(?:throws\s+([A-Za-z_][A-Za-z0-9_]*))?$")


def parse_arguments(text, where):
    args = []
    text = text.strip()
    if not text:
        return args
    depth = 0
    current = ""
    parts = []
    for char in text:
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += char
    parts.append(current)
    for part in parts:
        match = re.fullmatch(r"\s*([A-Za-z_][A-Za-z0-9_]*)\s*:\s*(secret\s+)?(.+?)\s*", part)
        if not match:
            raise DescriptionError("%s: bad argument '%s'" % (where, part.strip()))
        args.append(Field(match.group(1), parse_type(match.group(3), where), bool(match.group(2))))
    return args


def parse_operation(line, owner, where, allowed):
    match = OPERATION_RE.match(line)
    if not match or match.group(1) not in allowed:
        raise DescriptionError("%s: cannot read '%s'" % (where, line))
    keyword, name, args, result, throws = match.groups()
    kind = {"constructor": "constructor", "method": "method", "function": "func"}[keyword]
    result_type = parse_type(result, where) if result else None
    return Operation(kind, owner, name, parse_arguments(args, where), result_type, throws)


def parse_file(path, description):
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    block = None
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (os.path.basename(path), number)
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if block is None:
            match = re.fullmatch(r"(record|enum|error|object|callback)\s+([A-Za-z_]\w*)\s*\{", line)
            if match:
                kind, name = match.groups()
                description.declare(name, where)
                block = (kind, name, [], where)
                continue
            if line.startswith("function"):
                description.functions.append(parse_operation(line, None, where, ["function"]))
                continue
            raise DescriptionError("%s: cannot read '%s'" % (where, line))
        if line == "}":
            finish_block(block, description)
            block = None
            continue
        block[2].append((line, where))
    if block is not None:
        raise DescriptionError("%s: '%s' is not closed" % (block[3], block[1]))


def finish_block(block, description):
    kind, name, lines, where = block
    if kind == "record":
        fields = []
        for line, line_where in lines:
            match = re.fullmatch(r"([A-Za-z_]\w*)\s*:\s*(.+)", line)
            if not match:
                raise DescriptionError("%s: bad field '%s'" % (line_where, line))
            fields.append(Field(match.group(1), parse_type(match.group(2), line_where)))
        description.records[name] = Record(name, fields)
        description.order.append(name)
    elif kind == "enum":
        cases = []
        for line, line_where in lines:
            if not re.fullmatch(r"[A-Za-z_]\w*", line):
                raise DescriptionError("%s: bad case '%s'" % (line_where, line))
            cases.append(line)
        if not cases:
            raise DescriptionError("%s: enumeration '%s' has no case" % (where, name))
        description.enums[name] = Enum(name, cases)
        description.order.append(name)
    elif kind == "error":
        if len(lines) != 1:
            raise DescriptionError("%s: an error has exactly one case" % where)
        line, line_where = lines[0]
        match = re.fullmatch(r"([A-Za-z_]\w*)\s*\((.*)\)", line)
        if not match:
            raise DescriptionError("%s: bad error case '%s'" % (line_where, line))
        fields = parse_arguments(match.group(2), line_where)
        description.errors[name] = Error(name, match.group(1), fields)
        description.order.append(name)
    elif kind == "object":
        target = Object(name)
        for line, line_where in lines:
            operation = parse_operation(line, name, line_where, ["constructor", "method"])
            if operation.kind == "constructor":
                operation.result = Type("named", name=name)
                target.constructors.append(operation)
            else:
                target.methods.append(operation)
        description.objects[name] = target
    elif kind == "callback":
        target = Callback(name)
        for line, line_where in lines:
            operation = parse_operation(line, name, line_where, ["method"])
            if operation.result is not None or operation.throws is not None:
                raise DescriptionError("%s: a callback method returns nothing" % line_where)
            operation.kind = "callback"
            target.methods.append(operation)
        description.callbacks[name] = target


def validate(description):
    def check(type_, where, top_level):
        if type_.kind in ("optional", "sequence"):
            check(type_.inner, where, False)
        elif type_.kind == "named":
            name = type_.name
            if name in description.objects or name in description.callbacks:
                if not top_level:
                    raise DescriptionError("%s: objects cross only as top-level values" % where)
            elif name not in description.records and name not in description.enums:
                raise DescriptionError("%s: unknown type '%s'" % (where, name))

    for record in description.records.values():
        for field in record.fields:
            check(field.type, record.name, False)
    for error in description.errors.values():
        for field in error.fields:
            check(field.type, error.name, False)
    for operation in all_operations(description) + callback_methods(description):
        where = operation_title(operation)
        for arg in operation.args:
            check(arg.type, where, True)
            if arg.name.startswith("ffi"):
                raise DescriptionError("%s: '%s': argument names beginning with 'ffi' are kept "
                                       "for the generated code's own names" % (where, arg.name))
            if arg.secret and str(arg.type) != "String":
                raise DescriptionError("%s: only a String argument can be secret" % where)
        if operation.result is not None:
            check(operation.result, where, True)
        if operation.throws is not None and operation.throws not in description.errors:
            raise DescriptionError("%s: unknown error '%s'" % (where, operation.throws))


def all_operations(description):
    operations = list(description.functions)
    for target in description.objects.values():
        operations += target.constructors + target.methods
    return operations


def callback_methods(description):
    return [m for target in description.callbacks.values() for m in target.methods]


def operation_title(operation):
    if operation.owner:
        return "%s::%s" % (operation.owner, operation.name)
    return operation.name


# ---------------------------------------------------------------------------------------------
# Names


def lower_camel(name):
    parts = name.split("_")
    return parts[0] + "".join(part[:1].upper() + part[1:] for part in parts[1:])


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def safe(name):
    return name + "_" if name in RESERVED else name


def core_field(name):
    return safe(name)


def app_field(name):
    return safe(lower_camel(name))


def app_case(name):
    return safe(name[:1].lower() + name[1:])


def c_object(name):
    return name.lower()


def c_symbol(operation):
    if operation.kind == "func":
        return "corvane_ffi_fn_func_%s" % operation.name
    return "corvane_ffi_fn_%s_%s_%s" % (operation.kind, c_object(operation.owner), operation.name)


def checksum_symbol(operation):
    if operation.kind == "func":
        return "corvane_ffi_checksum_func_%s" % operation.name
    kind = "method" if operation.kind == "callback" else operation.kind
    return "corvane_ffi_checksum_%s_%s_%s" % (kind, c_object(operation.owner), operation.name)


def mangle(type_):
    if type_.kind == "optional":
        return "Option" + mangle(type_.inner)
    if type_.kind == "sequence":
        return "Sequence" + mangle(type_.inner)
    if type_.kind == "primitive":
        return type_.name
    return "Type" + type_.name


# ---------------------------------------------------------------------------------------------
# Checksums


def type_signature(description, type_, seen):
    if type_.kind == "optional":
        return "Optional<%s>" % type_signature(description, type_.inner, seen)
    if type_.kind == "sequence":
        return "Sequence<%s>" % type_signature(description, type_.inner, seen)
    if type_.kind == "primitive":
        return type_.name
    name = type_.name
    if name in seen:
        return name
    seen = seen | {name}
    if name in description.records:
        fields = description.records[name].fields
        return "%s{%s}" % (name, ",".join(
            "%s:%s" % (f.name, type_signature(description, f.type, seen)) for f in fields))
    if name in description.enums:
        return "%s{%s}" % (name, ",".join(description.enums[name].cases))
    return name


def checksum(description, operation, alter):
    seen = frozenset()
    parts = [operation.kind, operation.owner or "", operation.name]
    for arg in operation.args:
        parts.append("%s:%s" % (arg.name, type_signature(description, arg.type, seen)))
    if operation.result is not None:
        parts.append("->" + type_signature(description, operation.result, seen))
    if operation.throws:
        error = description.errors[operation.throws]
        parts.append("throws %s.%s(%s)" % (error.name, error.case, ",".join(
            "%s:%s" % (f.name, type_signature(description, f.type, seen)) for f in error.fields)))
    if alter and operation_title(operation) == alter:
        parts.append("altered")
    digest = hashlib.sha256("|".join(parts).encode("utf-8")).digest()
    return int.from_bytes(digest[:2], "big")


def checked_operations(description):
    """The operations with a checksum, in the order the application compares them."""
    functions = sorted(description.functions, key=lambda op: op.name)
    methods = sorted((m for o in description.objects.values() for m in o.methods), key=c_symbol)
    constructors = sorted((c for o in description.objects.values() for c in o.constructors),
                          key=lambda op: (op.owner, op.name))
    callbacks = sorted(callback_methods(description), key=lambda op: (op.owner, op.name))
    return functions + methods + constructors + callbacks


# ---------------------------------------------------------------------------------------------
# The public C header


def c_type(description, type_):
    if type_.kind == "primitive" and type_.name in C_SCALARS:
        return C_SCALARS[type_.name]
    if type_.kind == "named" and (type_.name in description.objects or
                                  type_.name in description.callbacks):
        return "uint64_t"
    return "CoreBuffer"


def c_parameters(description, operation, with_status=True):
    params = []
    if operation.kind in ("method", "callback"):
        params.append("uint64_t ffi_handle")
    for arg in operation.args:
        params.append("%s %s" % (c_type(description, arg.type), arg.name))
    if operation.kind == "callback":
        params.append("void* ffi_return_slot")
    if with_status:
        params.append("CoreCallStatus* ffi_status")
    return ", ".join(params) if params else "void"


def c_result(description, operation):
    if operation.result is None:
        return "void"
    return c_type(description, operation.result)


def generate_c_header(description):
    out = []
    out.append("/* Generated from the interface description; do not edit. */")
    out.append("#ifndef CORVANE_FFI_H")
    out.append("#define CORVANE_FFI_H")
    out.append("")
    out.append("#include <stdint.h>")
    out.append("")
    out.append("#ifdef __cplusplus")
    out.append('extern "C" {')
    out.append("#endif")
    out.append("")
    out.append("typedef struct CoreBuffer {")
    out.append("    uint64_t capacity;")
    out.append("    uint64_t len;")
    out.append("    uint8_t* data;")
    out.append("} CoreBuffer;")
    out.append("")
    out.append("typedef struct BorrowedBytes {")
    out.append("    int32_t len;")
    out.append("    const uint8_t* data;")
    out.append("} BorrowedBytes;")
    out.append("")
    out.append("typedef struct CoreCallStatus {")
    out.append("    int8_t code;")
    out.append("    CoreBuffer error_buf;")
    out.append("} CoreCallStatus;")
    out.append("")
    out.append("CoreBuffer corvane_ffi_core_buffer_from_bytes(BorrowedBytes bytes, "
               "CoreCallStatus* status);")
    out.append("void corvane_ffi_core_buffer_free(CoreBuffer buffer, CoreCallStatus* status);")
    out.append("uint32_t corvane_ffi_contract_version(void);")
    out.append("")
    for name in sorted(description.callbacks):
        target = description.callbacks[name]
        out.append("typedef struct %sCallbackTable {" % name)
        out.append("    void (*free)(uint64_t handle);")
        out.append("    uint64_t (*clone)(uint64_t handle);")
        for method in target.methods:
            out.append("    void (*%s)(%s);" % (method.name, c_parameters(description, method)))
        out.append("} %sCallbackTable;" % name)
        out.append("void corvane_ffi_fn_init_callback_vtable_%s(const %sCallbackTable* table);" %
                   (c_object(name), name))
        out.append("")
    for name in sorted(description.objects):
        out.append("uint64_t corvane_ffi_fn_clone_%s(uint64_t handle, CoreCallStatus* status);" %
                   c_object(name))
        out.append("void corvane_ffi_fn_free_%s(uint64_t handle, CoreCallStatus* status);" %
                   c_object(name))
    out.append("")
    for operation in all_operations(description):
        out.append("%s %s(%s);" % (c_result(description, operation), c_symbol(operation),
                                   c_parameters(description, operation)))
    out.append("")
    for operation in checked_operations(description):
        out.append("uint16_t %s(void);" % checksum_symbol(operation))
    out.append("")
    out.append("#ifdef __cplusplus")
    out.append("}")
    out.append("#endif")
    out.append("")
    out.append("#endif")
    return "\n".join(out) + "\n"


def generate_checksum_list(description):
    out = ["/* Generated: X(checksum function) for every checksum function, in check order. */"]
    for operation in checked_operations(description):
        out.append("X(%s)" % checksum_symbol(operation))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Shared by both sides: the composite types that occur, innermost first


def collect_types(description):
    found = {}

    def visit(type_):
        if type_.kind in ("optional", "sequence"):
            visit(type_.inner)
        key = mangle(type_)
        if key not in found:
            found[key] = type_

    for name in description.order:
        if name in description.records:
            for field in description.records[name].fields:
                visit(field.type)
        elif name in description.errors:
            for field in description.errors[name].fields:
                visit(field.type)
    for operation in all_operations(description) + callback_methods(description):
        for arg in operation.args:
            visit(arg.type)
        if operation.result is not None:
            visit(operation.result)
    return [t for t in found.values() if t.kind in ("optional", "sequence")]


def is_object(description, type_):
    return type_.kind == "named" and type_.name in description.objects


def is_callback(description, type_):
    return type_.kind == "named" and type_.name in description.callbacks


# ---------------------------------------------------------------------------------------------
# Core side


def core_type(description, type_):
    if type_.kind == "optional":
        return "std::optional<%s>" % core_type(description, type_.inner)
    if type_.kind == "sequence":
        return "std::vector<%s>" % core_type(description, type_.inner)
    if type_.kind == "primitive":
        if type_.name in ("String", "Data"):
            return "std::string"
        return CPP_SCALARS[type_.name]
    return type_.name


def core_read(type_, reader="reader"):
    if type_.kind == "primitive":
        return "%s.read_%s()" % (reader, type_.name.lower())
    return "read_%s(%s)" % (mangle(type_), reader)


def core_write(type_, value, writer="writer"):
    if type_.kind == "primitive":
        return "%s.write_%s(%s)" % (writer, type_.name.lower(), value)
    return "write_%s(%s, %s)" % (mangle(type_), writer, value)


def core_impl_argument(description, arg):
    if is_object(description, arg.type):
        return "Reference<%s>" % arg.type.name
    if is_callback(description, arg.type):
        return arg.type.name
    if arg.secret:
        return "const std::string&"
    return core_type(description, arg.type)


def core_impl_result(description, operation):
    if operation.result is None:
        plain = "void"
    elif is_object(description, operation.result):
        plain = "std::unique_ptr<%s>" % operation.result.name
    else:
        plain = core_type(description, operation.result)
    if operation.throws:
        return "std::expected<%s, %s>" % (plain, operation.throws)
    return plain


def core_impl_name(operation):
    if operation.kind == "func":
        return "operations::%s" % safe(operation.name)
    return "operations::%s::%s" % (snake(operation.owner), safe(operation.name))


def generate_core_header(description, namespace):
    out = []
    out.append("// Generated from the interface description; do not edit.")
    out.append("#pragma once")
    out.append("")
    for include in ("cstdint", "expected", "memory", "optional", "string", "vector"):
        out.append("#include <%s>" % include)
    out.append("")
    out.append('#include "corvane_ffi.h"')
    out.append('#include "interface/codec.h"')
    out.append('#include "interface/handles.h"')
    out.append("")
    out.append("namespace %s {" % namespace)
    out.append("")
    for name in sorted(description.objects):
        out.append("class %s;" % name)
    out.append("")
    out.extend(value_type_declarations(description, "core"))
    for name in sorted(description.callbacks):
        out.extend(core_callback_declaration(description, description.callbacks[name]))
        out.append("")
    for name in description.order:
        out.append("%s read_Type%s(Reader& reader);" % (name, name))
        out.append("void write_Type%s(Writer& writer, const %s& value);" % (name, name))
    for type_ in collect_types(description):
        cpp = core_type(description, type_)
        out.append("%s read_%s(Reader& reader);" % (cpp, mangle(type_)))
        out.append("void write_%s(Writer& writer, const %s& value);" % (mangle(type_), cpp))
    out.append("")
    # The operations: implemented by hand, called by the exported frames.
    for operation in all_operations(description):
        args = ", ".join("%s %s" % (core_impl_argument(description, a), a.name)
                         for a in operation.args)
        receiver = "%s& self" % operation.owner if operation.kind == "method" else ""
        params = ", ".join(p for p in (receiver, args) if p)
        qualified = core_impl_name(operation)
        space, function = qualified.rsplit("::", 1)
        out.append("namespace %s {" % space)
        out.append("%s %s(%s);" % (core_impl_result(description, operation), function, params))
        out.append("}")
    out.append("")
    out.append("}  // namespace %s" % namespace)
    return "\n".join(out) + "\n"


def default_initializer(description, type_, case_name):
    if type_.kind == "primitive" and type_.name in CPP_SCALARS:
        return " = {}"
    if type_.kind == "named" and type_.name in description.enums:
        return " = %s::%s" % (type_.name, case_name(description.enums[type_.name].cases[0]))
    return ""


def value_type_declarations(description, side):
    """The enumerations, records and errors of one side, each declared before its use."""
    if side == "core":
        type_of, field_name, case_name = core_type, core_field, (lambda case: case)
        error_comment = "// The one case %s."
    else:
        type_of, field_name, case_name = app_type, app_field, app_case
        error_comment = "// Thrown by every operation that declares it; the one case %s."
    out = []
    for name in description.order:
        if name in description.enums:
            out.append("enum class %s : std::int32_t {" % name)
            for index, case in enumerate(description.enums[name].cases, 1):
                out.append("    %s = %d," % (case_name(case), index))
            out.append("};")
            out.append("")
        elif name in description.records:
            out.append("struct %s;" % name)
    out.append("")
    declared = [(name, description.records[name].fields, None) for name in
                record_order(description)]
    declared += [(name, description.errors[name].fields, description.errors[name].case)
                 for name in sorted(description.errors)]
    for name, fields, case in declared:
        if case is not None:
            out.append(error_comment % case)
        out.append("struct %s {" % name)
        for field in fields:
            out.append("    %s %s%s;" % (type_of(description, field.type), field_name(field.name),
                                        default_initializer(description, field.type, case_name)))
        out.append("    bool operator==(const %s&) const = default;" % name)
        out.append("};")
        out.append("")
    return out


def record_order(description):
    """Records with every record they hold by value declared before them."""
    done = []
    visiting = set()

    def direct(type_):
        while type_.kind == "optional":
            type_ = type_.inner
        if type_.kind == "named" and type_.name in description.records:
            return [type_.name]
        return []

    def visit(name):
        if name in done:
            return
        if name in visiting:
            raise DescriptionError("record '%s' holds itself" % name)
        visiting.add(name)
        for field in description.records[name].fields:
            for dependency in direct(field.type):
                visit(dependency)
        visiting.discard(name)
        done.append(name)

    for name in description.order:
        if name in description.records:
            visit(name)
    return done


def generate_core_source(description, namespace):
    out = []
    out.append("// Generated from the interface description; do not edit.")
    out.append('#include "interface/core_generated.h"')
    out.append("")
    out.append("#include <atomic>")
    out.append("")
    out.append('#include "interface/frame.h"')
    out.append("")
    out.append("namespace %s {" % namespace)
    out.append("")
    for name in description.order:
        if name in description.enums:
            enum = description.enums[name]
            out.append("%s read_Type%s(Reader& reader) {" % (name, name))
            out.append("    std::int32_t index = reader.read_int32();")
            out.append("    if (index < 1 || index > %d) {" % len(enum.cases))
            out.append('        throw_invalid_enum_value("%s", index);' % name)
            out.append("    }")
            out.append("    return static_cast<%s>(index);" % name)
            out.append("}")
            out.append("void write_Type%s(Writer& writer, const %s& value) {" % (name, name))
            out.append("    writer.write_int32(static_cast<std::int32_t>(value));")
            out.append("}")
        elif name in description.records:
            fields = description.records[name].fields
            out.append("%s read_Type%s(Reader& reader) {" % (name, name))
            out.append("    %s value;" % name)
            for field in fields:
                out.append("    value.%s = %s;" % (core_field(field.name), core_read(field.type)))
            out.append("    return value;")
            out.append("}")
            out.append("void write_Type%s(Writer& writer, const %s& value) {" % (name, name))
            for field in fields:
                out.append("    %s;" % core_write(field.type, "value.%s" % core_field(field.name)))
            if not fields:
                out.append("    (void)writer;")
                out.append("    (void)value;")
            out.append("}")
        else:
            error = description.errors[name]
            out.append("%s read_Type%s(Reader& reader) {" % (name, name))
            out.append("    std::int32_t index = reader.read_int32();")
            out.append("    if (index != 1) {")
            out.append('        throw_invalid_enum_value("%s", index);' % name)
            out.append("    }")
            out.append("    %s value;" % name)
            for field in error.fields:
                out.append("    value.%s = %s;" % (core_field(field.name), core_read(field.type)))
            out.append("    return value;")
            out.append("}")
            out.append("void write_Type%s(Writer& writer, const %s& value) {" % (name, name))
            out.append("    writer.write_int32(1);")
            for field in error.fields:
                out.append("    %s;" % core_write(field.type, "value.%s" % core_field(field.name)))
            out.append("}")
        out.append("")
    for type_ in collect_types(description):
        cpp = core_type(description, type_)
        key = mangle(type_)
        inner_cpp = core_type(description, type_.inner)
        if type_.kind == "optional":
            out.append("%s read_%s(Reader& reader) {" % (cpp, key))
            out.append("    if (!reader.read_option_tag()) {")
            out.append("        return std::nullopt;")
            out.append("    }")
            out.append("    return %s;" % core_read(type_.inner))
            out.append("}")
            out.append("void write_%s(Writer& writer, const %s& value) {" % (key, cpp))
            out.append("    writer.write_uint8(value ? 1 : 0);")
            out.append("    if (value) {")
            out.append("        %s;" % core_write(type_.inner, "*value"))
            out.append("    }")
            out.append("}")
        else:
            out.append("%s read_%s(Reader& reader) {" % (cpp, key))
            out.append("    std::size_t count = reader.read_count();")
            out.append("    %s value;" % cpp)
            out.append("    value.reserve(reader.reservation(count));")
            out.append("    for (std::size_t i = 0; i < count; ++i) {")
            out.append("        value.push_back(%s);" % core_read(type_.inner))
            out.append("    }")
            out.append("    return value;")
            out.append("}")
            out.append("void write_%s(Writer& writer, const %s& value) {" % (key, cpp))
            out.append("    writer.write_count(value.size());")
            out.append("    for (const %s& element : value) {" % inner_cpp)
            out.append("        %s;" % core_write(type_.inner, "element"))
            out.append("    }")
            out.append("}")
        out.append("")
    for name in sorted(description.callbacks):
        out.extend(core_callback_definition(description, description.callbacks[name], namespace))
        out.append("")
    out.append("}  // namespace %s" % namespace)
    return "\n".join(out) + "\n"


def core_callback_declaration(description, target):
    name = target.name
    out = []
    out.append("// The application's %s, held by the handle of its callback map." % name)
    out.append("// Dropping the wrapper hands the handle back to the application.")
    out.append("class %s {" % name)
    out.append("  public:")
    out.append("    explicit %s(std::uint64_t handle) : m_handle(handle) {}" % name)
    out.append("    %s(%s&& other) noexcept : m_handle(other.m_handle) { other.m_handle = 0; }" %
               (name, name))
    out.append("    %s& operator=(%s&&) = delete;" % (name, name))
    out.append("    ~%s();" % name)
    for method in target.methods:
        params = ", ".join("%s %s" % (core_callback_parameter(description, a), a.name)
                           for a in method.args)
        out.append("    // Empty when the application took the call, else the failure to report.")
        out.append("    std::optional<std::string> %s(%s) const;" % (method.name, params))
    out.append("")
    out.append("  private:")
    out.append("    std::uint64_t m_handle;")
    out.append("};")
    return out


def core_callback_parameter(description, arg):
    if arg.type.kind == "primitive" and arg.type.name in CPP_SCALARS:
        return CPP_SCALARS[arg.type.name]
    return "const %s&" % core_type(description, arg.type)


def core_callback_definition(description, target, namespace):
    name = target.name
    table = "%sCallbackTable" % name
    slot = "%s_table" % name
    out = []
    out.append("namespace {")
    out.append("std::atomic<const %s*> %s{nullptr};" % (table, slot))
    out.append("const %s& %s_registered() {" % (table, name))
    out.append("    const %s* registered = %s.load();" % (table, slot))
    out.append("    if (registered == nullptr) {")
    out.append('        callback_table_missing("%s");' % name)
    out.append("    }")
    out.append("    return *registered;")
    out.append("}")
    out.append("}  // namespace")
    out.append("")
    out.append("%s::~%s() {" % (name, name))
    out.append("    if (m_handle != 0) {")
    out.append("        %s_registered().free(m_handle);" % name)
    out.append("    }")
    out.append("}")
    for method in target.methods:
        params = ", ".join("%s %s" % (core_callback_parameter(description, a), a.name)
                           for a in method.args)
        out.append("std::optional<std::string> %s::%s(%s) const {" % (name, method.name, params))
        call_args = ["this->m_handle"]
        for arg in method.args:
            type_ = arg.type
            if type_.kind == "primitive" and type_.name == "Bool":
                call_args.append("static_cast<std::int8_t>(%s ? 1 : 0)" % arg.name)
            elif type_.kind == "primitive" and type_.name in C_SCALARS:
                call_args.append(arg.name)
            elif type_.kind == "primitive" and type_.name == "String":
                call_args.append("text_buffer(%s)" % arg.name)
            else:
                writer = "ffi_%s_writer" % arg.name
                out.append("    Writer %s;" % writer)
                out.append("    %s;" % core_write(type_, arg.name, writer))
                call_args.append("%s.finish()" % writer)
        out.append("    CoreCallStatus ffi_status{0, CoreBuffer{0, 0, nullptr}};")
        call_args += ["nullptr", "&ffi_status"]
        out.append("    %s_registered().%s(%s);" % (name, method.name, ", ".join(call_args)))
        out.append("    return callback_failure(ffi_status);")
        out.append("}")
    out.append("}  // namespace %s" % namespace)
    out.append("")
    out.append('extern "C" void corvane_ffi_fn_init_callback_vtable_%s(const %s* table) {' %
               (c_object(name), table))
    out.append("    %s::%s.store(table);" % (namespace, slot))
    out.append("}")
    out.append("")
    out.append("namespace %s {" % namespace)
    return out


def generate_core_exports(description, namespace, objects_header):
    out = []
    out.append("// Generated from the interface description; do not edit.")
    out.append('#include "interface/core_generated.h"')
    out.append('#include "interface/frame.h"')
    out.append('#include "%s"' % objects_header)
    out.append("")
    out.append("using namespace %s;" % namespace)
    if namespace != "corvane::core::interface":
        out.append("using namespace corvane::core::interface;")
    out.append("")
    for name in sorted(description.objects):
        lower = c_object(name)
        out.append('extern "C" uint64_t corvane_ffi_fn_clone_%s(uint64_t handle, '
                   'CoreCallStatus* status) {' % lower)
        out.append('    return clone_handle(handle, "%s", status);' % name)
        out.append("}")
        out.append('extern "C" void corvane_ffi_fn_free_%s(uint64_t handle, '
                   'CoreCallStatus* status) {' % lower)
        out.append('    free_handle(handle, "%s", status);' % name)
        out.append("}")
        out.append("")
    for operation in all_operations(description):
        out.extend(core_frame(description, operation))
        out.append("")
    for operation in checked_operations(description):
        out.append('extern "C" uint16_t %s(void) {' % checksum_symbol(operation))
        out.append("    return %d;" % checksum(description, operation, None))
        out.append("}")
    out.append("")
    return "\n".join(out) + "\n"


def core_frame(description, operation):
    out = []
    result_c = c_result(description, operation)
    out.append('extern "C" %s %s(%s) {' % (result_c, c_symbol(operation),
                                           c_parameters(description, operation)))
    zero = {"void": "", "CoreBuffer": "CoreBuffer{}"}.get(result_c, "%s{0}" % result_c)
    run = "run_frame<%s>" % result_c
    out.append("    return %s(ffi_status, [&]() -> %s {" % (run, result_c))
    body = []
    # Take over every owned argument first, so that each is released on every path. The frame's
    # own names begin with "ffi", which no argument's name may (see validate).
    if operation.kind == "method":
        body.append('Reference<%s> ffi_receiver(ffi_handle, "%s");' %
                    (operation.owner, operation.owner))
    for arg in operation.args:
        if is_object(description, arg.type):
            body.append('Reference<%s> %s_reference(%s, "%s");' %
                        (arg.type.name, arg.name, arg.name, arg.type.name))
        elif is_callback(description, arg.type):
            body.append("%s %s_value(%s);" % (arg.type.name, arg.name, arg.name))
        elif not (arg.type.kind == "primitive" and arg.type.name in C_SCALARS):
            wipe = "true" if arg.secret else "false"
            body.append("ArgumentBuffer %s_buffer(%s, %s);" % (arg.name, arg.name, wipe))
    call_args = []
    for arg in operation.args:
        name = arg.name
        if is_object(description, arg.type):
            call_args.append("std::move(%s_reference)" % name)
            continue
        if is_callback(description, arg.type):
            call_args.append("std::move(%s_value)" % name)
            continue
        if arg.type.kind == "primitive" and arg.type.name == "Bool":
            body.append('bool %s_value = lift_bool_argument("%s", %s);' % (name, name, name))
        elif arg.type.kind == "primitive" and arg.type.name in C_SCALARS:
            body.append("%s %s_value = %s;" % (CPP_SCALARS[arg.type.name], name, name))
        elif arg.type.kind == "primitive" and arg.type.name == "String":
            body.append("std::string %s_value = %s_buffer.text();" % (name, name))
            if arg.secret:
                body.append("WipeOnExit %s_wipe(%s_value);" % (name, name))
        else:
            cpp = core_type(description, arg.type)
            body.append('%s %s_value = %s_buffer.lift("%s", [](Reader& ffi_reader) {' %
                        (cpp, name, name, name))
            body.append("    return %s;" % core_read(arg.type, "ffi_reader"))
            body.append("});")
        call_args.append(name + "_value" if arg.secret else "std::move(%s_value)" % name)
    if operation.kind == "method":
        call_args.insert(0, "ffi_receiver.get()")
    call = "%s(%s)" % (core_impl_name(operation), ", ".join(call_args))
    result = operation.result
    if operation.throws:
        body.append("auto ffi_outcome = %s;" % call)
        body.append("if (!ffi_outcome) {")
        body.append("    Writer ffi_writer;")
        body.append("    write_Type%s(ffi_writer, ffi_outcome.error());" % operation.throws)
        body.append("    set_declared_error(ffi_status, ffi_writer.finish());")
        body.append("    return %s;" % zero)
        body.append("}")
        value = "std::move(*ffi_outcome)"
        if result is None:
            body.append("return;")
    else:
        if result is None:
            body.append("%s;" % call)
        else:
            body.append("auto ffi_result = %s;" % call)
        value = "ffi_result"
    if result is not None:
        if is_object(description, result):
            body.append("return new_handle(%s);" % (
                value if value.startswith("std::move") else "std::move(%s)" % value))
        elif result.kind == "primitive" and result.name == "Bool":
            body.append("return %s ? 1 : 0;" % value)
        elif result.kind == "primitive" and result.name in C_SCALARS:
            body.append("return %s;" % value)
        elif result.kind == "primitive" and result.name == "String":
            body.append("return text_buffer(%s);" % value)
        else:
            body.append("Writer ffi_writer;")
            body.append("%s;" % core_write(result, value, "ffi_writer"))
            body.append("return ffi_writer.finish();")
    for line in body:
        out.append("        " + line)
    out.append("    });")
    out.append("}")
    return out


# ---------------------------------------------------------------------------------------------
# Application side


def app_type(description, type_):
    if type_.kind == "optional":
        return "std::optional<%s>" % app_type(description, type_.inner)
    if type_.kind == "sequence":
        return "std::vector<%s>" % app_type(description, type_.inner)
    if type_.kind == "primitive":
        if type_.name == "String":
            return "std::string"
        if type_.name == "Data":
            return "std::vector<std::uint8_t>"
        return CPP_SCALARS[type_.name]
    if is_object(description, type_) or is_callback(description, type_):
        return "std::shared_ptr<%s>" % type_.name
    return type_.name


def app_converter(type_):
    return "FfiConverter" + mangle(type_)


def app_argument(description, arg):
    cpp = app_type(description, arg.type)
    if arg.type.kind == "primitive" and arg.type.name in CPP_SCALARS:
        return "%s %s" % (cpp, lower_camel(arg.name))
    if is_object(description, arg.type):
        return "const %s& %s" % (cpp, lower_camel(arg.name))
    return "const %s& %s" % (cpp, lower_camel(arg.name))


def callback_argument(description, arg):
    # What the core sent is decoded for this call alone: the application's object takes it over.
    return "%s %s" % (app_type(description, arg.type), lower_camel(arg.name))


def app_result(description, operation):
    if operation.result is None:
        return "void"
    return app_type(description, operation.result)


def generate_app_header(description, namespace):
    out = []
    out.append("// Generated from the interface description; do not edit.")
    out.append("#pragma once")
    out.append("")
    for include in ("cstdint", "memory", "optional", "string", "vector"):
        out.append("#include <%s>" % include)
    out.append("")
    out.append('#include "corvane_ffi.h"')
    out.append('#include "bindings/binding_object.h"')
    out.append('#include "bindings/callback_handle_map.h"')
    out.append('#include "bindings/codec.h"')
    out.append("")
    out.append("namespace %s {" % namespace)
    out.append("")
    out.extend(value_type_declarations(description, "app"))
    converted = [("Type" + name, name) for name in description.order]
    converted += [(mangle(t), app_type(description, t)) for t in collect_types(description)]
    for key, cpp in converted:
        out.append("struct FfiConverter%s {" % key)
        out.append("    static %s read(CoreBufferReader& reader);" % cpp)
        out.append("    static void write(const %s& value, std::vector<std::uint8_t>& bytes);" %
                   cpp)
        out.append("    static %s lift(CoreBuffer buffer);" % cpp)
        out.append("    static CoreBuffer lower(const %s& value);" % cpp)
        out.append("};")
    for name in sorted(description.callbacks):
        target = description.callbacks[name]
        out.append("// Implemented by the application; the core calls it during one operation.")
        out.append("class %s {" % name)
        out.append("  public:")
        out.append("    virtual ~%s() = default;" % name)
        for method in target.methods:
            args = ", ".join(callback_argument(description, a) for a in method.args)
            out.append("    virtual void %s(%s) = 0;" % (lower_camel(method.name), args))
        out.append("};")
        out.append("// The process-wide map of the %s objects the core holds." % name)
        out.append("CallbackHandleMap<%s>& %sHandleMap();" % (name, name[:1].lower() + name[1:]))
        out.append("struct FfiConverterCallbackInterface%s {" % name)
        out.append("    // Registers the object; the core hands the handle back when it is done.")
        out.append("    static std::uint64_t lower(const std::shared_ptr<%s>& value);" % name)
        out.append("};")
        out.append("")
    out.append("// Hands the core the application's callback tables; part of the interface check.")
    out.append("void registerCallbackTables();")
    out.append("")
    for name in sorted(description.errors):
        out.append("// Lifts the error of a status-1 call and throws it.")
        out.append("[[noreturn]] void throw%s(CoreBuffer buffer);" % name)
    out.append("")
    # Methods of one object may return another, declared later.
    for name in sorted(description.objects):
        out.append("class %s;" % name)
    out.append("")
    for name in sorted(description.objects):
        out.extend(app_class_declaration(description, description.objects[name]))
        out.append("")
    for operation in description.functions:
        out.append("%s %s(%s);" % (app_result(description, operation), lower_camel(operation.name),
                                   ", ".join(app_argument(description, a) for a in operation.args)))
    out.append("")
    out.append("}  // namespace %s" % namespace)
    return "\n".join(out) + "\n"


def app_class_declaration(description, target):
    name = target.name
    out = []
    out.append("class %s : public BindingObject {" % name)
    out.append("  public:")
    out.append("    %s(UnsafeFromHandle, std::uint64_t handle);" % name)
    out.append("    explicit %s(NoHandle);" % name)
    for constructor in target.constructors:
        args = ", ".join(app_argument(description, a) for a in constructor.args)
        if constructor.name == "new":
            out.append("    %s%s(%s);" % ("explicit " if len(constructor.args) == 1 else "",
                                          name, args))
        else:
            out.append("    static std::shared_ptr<%s> %s(%s);" % (name, lower_camel(
                constructor.name), args))
    for method in sorted(target.methods, key=lambda m: m.name):
        args = ", ".join(app_argument(description, a) for a in method.args)
        out.append("    virtual %s %s(%s);" % (app_result(description, method),
                                               safe(lower_camel(method.name)), args))
    out.append("};")
    out.append("")
    out.append("struct FfiConverterType%s {" % name)
    out.append("    static std::shared_ptr<%s> lift(std::uint64_t handle);" % name)
    out.append("    static std::uint64_t lower(const std::shared_ptr<%s>& value);" % name)
    out.append("    static std::shared_ptr<%s> read(CoreBufferReader& reader);" % name)
    out.append("    static void write(const std::shared_ptr<%s>& value, "
               "std::vector<std::uint8_t>& bytes);" % name)
    out.append("};")
    return out


def app_read(type_):
    if type_.kind == "primitive":
        return "FfiConverter%s::read(reader)" % type_.name
    return "%s::read(reader)" % app_converter(type_)


def app_write(type_, value):
    if type_.kind == "primitive":
        return "FfiConverter%s::write(%s, bytes)" % (type_.name, value)
    return "%s::write(%s, bytes)" % (app_converter(type_), value)


def app_source_start(namespace, includes):
    out = ["// Generated from the interface description; do not edit."]
    out.append('#include "bindings/app_generated.h"')
    out.append("")
    out += ["#include <%s>" % include for include in includes]
    if includes:
        out.append("")
    out.append('#include "bindings/call.h"')
    out.append("")
    out.append("namespace %s {" % namespace)
    out.append("")
    return out


def generate_app_converters(description, namespace, parts):
    """The converters of the records, enumerations and composites, spread over `parts` files
    that compile in parallel."""
    blocks = []
    for name in description.order:
        out = []
        blocks.append(out)
        if name in description.enums:
            count = len(description.enums[name].cases)
            out.append("%s FfiConverterType%s::read(CoreBufferReader& reader) {" % (name, name))
            out.append("    std::int32_t index = reader.nextInt32();")
            out.append("    if (index < 1 || index > %d) {" % count)
            out.append("        throw BindingInternalError("
                       "BindingInternalError::unexpectedEnumCase);")
            out.append("    }")
            out.append("    return static_cast<%s>(index);" % name)
            out.append("}")
            out.append("void FfiConverterType%s::write(const %s& value, "
                       "std::vector<std::uint8_t>& bytes) {" % (name, name))
            out.append("    writeInt32(static_cast<std::int32_t>(value), bytes);")
            out.append("}")
        else:
            error = name in description.errors
            fields = (description.errors[name] if error else description.records[name]).fields
            out.append("%s FfiConverterType%s::read(CoreBufferReader& reader) {" % (name, name))
            if error:
                out.append("    if (reader.nextInt32() != 1) {")
                out.append("        throw BindingInternalError("
                           "BindingInternalError::unexpectedEnumCase);")
                out.append("    }")
            out.append("    %s value;" % name)
            for field in fields:
                out.append("    value.%s = %s;" % (app_field(field.name), app_read(field.type)))
            out.append("    return value;")
            out.append("}")
            out.append("void FfiConverterType%s::write(const %s& value, "
                       "std::vector<std::uint8_t>& bytes) {" % (name, name))
            if error:
                out.append("    writeInt32(1, bytes);")
            for field in fields:
                out.append("    %s;" % app_write(field.type, "value.%s" % app_field(field.name)))
            if not fields and not error:
                out.append("    (void)value;")
                out.append("    (void)bytes;")
            out.append("}")
        out.extend(app_lift_lower("Type" + name, name))
        out.append("")
    for type_ in collect_types(description):
        out = []
        blocks.append(out)
        cpp = app_type(description, type_)
        key = mangle(type_)
        if type_.kind == "optional":
            out.append("%s FfiConverter%s::read(CoreBufferReader& reader) {" % (cpp, key))
            out.append("    if (!readOptionTag(reader)) {")
            out.append("        return std::nullopt;")
            out.append("    }")
            out.append("    return %s;" % app_read(type_.inner))
            out.append("}")
            out.append("void FfiConverter%s::write(const %s& value, "
                       "std::vector<std::uint8_t>& bytes) {" % (key, cpp))
            out.append("    bytes.push_back(value ? 1 : 0);")
            out.append("    if (value) {")
            out.append("        %s;" % app_write(type_.inner, "*value"))
            out.append("    }")
            out.append("}")
        else:
            out.append("%s FfiConverter%s::read(CoreBufferReader& reader) {" % (cpp, key))
            out.append("    std::size_t count = readCount(reader);")
            out.append("    %s value;" % cpp)
            out.append("    value.reserve(reader.reservation(count));")
            if type_.inner.kind == "named" and type_.inner.name in description.records:
                out.append("    adviseHugePages(value.data(), value.capacity() * "
                           "sizeof(*value.data()));")
            out.append("    for (std::size_t i = 0; i < count; ++i) {")
            out.append("        value.push_back(%s);" % app_read(type_.inner))
            out.append("    }")
            out.append("    return value;")
            out.append("}")
            out.append("void FfiConverter%s::write(const %s& value, "
                       "std::vector<std::uint8_t>& bytes) {" % (key, cpp))
            out.append("    writeCount(value.size(), bytes);")
            out.append("    for (const auto& element : value) {")
            out.append("        %s;" % app_write(type_.inner, "element"))
            out.append("    }")
            out.append("}")
        out.extend(app_lift_lower(key, cpp))
        out.append("")
    texts = []
    for part in range(parts):
        out = app_source_start(namespace, [])
        for block in blocks[part::parts]:
            out.extend(block)
        out.append("}  // namespace %s" % namespace)
        texts.append("\n".join(out) + "\n")
    return texts


def generate_app_source(description, namespace):
    out = app_source_start(namespace, ["cstdio", "mutex"])
    for name in sorted(description.errors):
        out.append("void throw%s(CoreBuffer buffer) {" % name)
        out.append("    throw FfiConverterType%s::lift(buffer);" % name)
        out.append("}")
        out.append("")
    for name in sorted(description.objects):
        out.extend(app_class_definition(description, description.objects[name]))
        out.append("")
    for operation in description.functions:
        out.extend(app_function(description, operation, None))
        out.append("")
    for name in sorted(description.callbacks):
        out.extend(app_callback_definition(description, description.callbacks[name]))
        out.append("")
    out.append("void registerCallbackTables() {")
    for name in sorted(description.callbacks):
        out.append("    corvane_ffi_fn_init_callback_vtable_%s(&%sTable);" % (c_object(name), name))
    out.append("}")
    out.append("")
    out.append("}  // namespace %s" % namespace)
    return "\n".join(out) + "\n"


def app_callback_definition(description, target):
    name = target.name
    map_name = name[:1].lower() + name[1:] + "HandleMap"
    out = []
    out.append("CallbackHandleMap<%s>& %s() {" % (name, map_name))
    out.append("    static auto* map = new CallbackHandleMap<%s>();" % name)
    out.append("    return *map;")
    out.append("}")
    out.append("std::uint64_t FfiConverterCallbackInterface%s::lower("
               "const std::shared_ptr<%s>& value) {" % (name, name))
    out.append("    return %s().insert(value);" % map_name)
    out.append("}")
    out.append("namespace {")
    out.append("void %sFree(std::uint64_t handle) {" % name)
    out.append("    auto& map = %s();" % map_name)
    out.append("    std::shared_ptr<%s> removed;" % name)
    out.append("    bool missing = false;")
    out.append("    {")
    out.append("        std::lock_guard guard(map.lock);")
    out.append("        try {")
    out.append("            removed = map.remove(handle);")
    out.append("        } catch (const BindingInternalError&) {")
    out.append("            missing = true;")
    out.append("        }")
    out.append("    }")
    out.append("    if (missing) {")
    out.append('        std::puts("The %s callback handle is missing in the free slot");' % name)
    out.append("    }")
    out.append("}")
    out.append("std::uint64_t %sClone(std::uint64_t handle) {" % name)
    out.append("    auto& map = %s();" % map_name)
    out.append("    std::lock_guard guard(map.lock);")
    out.append("    try {")
    out.append("        return map.clone(handle);")
    out.append("    } catch (const BindingInternalError&) {")
    out.append('        fatalError("The %s callback handle is missing in the clone slot");' % name)
    out.append("    }")
    out.append("}")
    slots = []
    for method in target.methods:
        # The slot's own names begin with "ffi", which no argument's name may (see validate).
        params = ["std::uint64_t ffiHandle"]
        buffers = []
        for arg in method.args:
            params.append("%s %s" % (c_type(description, arg.type), arg.name))
            if c_type(description, arg.type) == "CoreBuffer":
                buffers.append(arg.name)
        params += ["void*", "CoreCallStatus* ffiStatus"]
        function = "%s%s" % (name, lower_camel("_" + method.name))
        slots.append(function)
        out.append("void %s(%s) {" % (function, ", ".join(params)))
        out.append("    // Every buffer the core sent is released, also when the call fails early.")
        out.append("    std::size_t ffiLifted = 0;")
        out.append("    try {")
        out.append("        std::shared_ptr<%s> ffiObserver;" % name)
        out.append("        {")
        out.append("            auto& ffiMap = %s();" % map_name)
        out.append("            std::lock_guard ffiGuard(ffiMap.lock);")
        out.append("            ffiObserver = ffiMap.get(ffiHandle);")
        out.append("        }")
        call_args = []
        for arg in method.args:
            value = lower_camel(arg.name) + "Value"
            type_ = arg.type
            if type_.kind == "primitive" and type_.name == "Bool":
                out.append("        bool %s = %s != 0;" % (value, arg.name))
            elif type_.kind == "primitive" and type_.name in C_SCALARS:
                out.append("        auto %s = %s;" % (value, arg.name))
            elif type_.kind == "primitive" and type_.name == "String":
                out.append("        ++ffiLifted;")
                out.append("        std::string %s = textFromBuffer(%s);" % (value, arg.name))
                value = "std::move(%s)" % value
            else:
                out.append("        ++ffiLifted;")
                out.append("        auto %s = %s::lift(%s);" % (value, app_converter(type_),
                                                             arg.name))
                value = "std::move(%s)" % value
            call_args.append(value)
        out.append("        ffiObserver->%s(%s);" % (lower_camel(method.name),
                                                   ", ".join(call_args)))
        # Whatever the application's object threw goes back as the call's failure: nothing may
        # unwind into the core through the table.
        out.append("    } catch (...) {")
        for index, buffer in enumerate(buffers):
            out.append("        if (ffiLifted <= %d) {" % index)
            out.append("            releaseCoreBuffer(%s);" % buffer)
            out.append("        }")
        out.append("        ffiStatus->code = 2;")
        out.append("        ffiStatus->error_buf = coreBufferFromText(currentExceptionText());")
        out.append("    }")
        out.append("}")
    out.append("}  // namespace")
    out.append("const %sCallbackTable %sTable = {&%sFree, &%sClone, %s};" % (
        name, name, name, name, ", ".join("&" + slot for slot in slots)))
    return out


def app_lift_lower(key, cpp):
    return [
        "%s FfiConverter%s::lift(CoreBuffer buffer) {" % (cpp, key),
        "    return liftFromBuffer<%s>(buffer, &FfiConverter%s::read);" % (cpp, key),
        "}",
        "CoreBuffer FfiConverter%s::lower(const %s& value) {" % (key, cpp),
        "    std::vector<std::uint8_t> bytes;",
        "    write(value, bytes);",
        "    return coreBufferFromBytes(bytes.data(), bytes.size());",
        "}",
    ]


def app_class_definition(description, target):
    name = target.name
    lower = c_object(name)
    out = []
    out.append("%s::%s(UnsafeFromHandle, std::uint64_t handle)" % (name, name))
    out.append("    : BindingObject(handle, &corvane_ffi_fn_clone_%s, &corvane_ffi_fn_free_%s) {}" %
               (lower, lower))
    out.append("%s::%s(NoHandle)" % (name, name))
    out.append("    : BindingObject(0, &corvane_ffi_fn_clone_%s, &corvane_ffi_fn_free_%s) {}" %
               (lower, lower))
    for constructor in target.constructors:
        out.extend(app_function(description, constructor, target))
    for method in sorted(target.methods, key=lambda m: m.name):
        out.extend(app_function(description, method, target))
    out.append("std::shared_ptr<%s> FfiConverterType%s::lift(std::uint64_t handle) {" % (name,
                                                                                       name))
    out.append("    return std::make_shared<%s>(UnsafeFromHandle{}, handle);" % name)
    out.append("}")
    out.append("std::uint64_t FfiConverterType%s::lower(const std::shared_ptr<%s>& value) {" %
               (name, name))
    out.append("    return value->cloneHandle();")
    out.append("}")
    out.append("std::shared_ptr<%s> FfiConverterType%s::read(CoreBufferReader& reader) {" %
               (name, name))
    out.append("    return lift(static_cast<std::uint64_t>(reader.nextInt64()));")
    out.append("}")
    out.append("void FfiConverterType%s::write(const std::shared_ptr<%s>& value, "
               "std::vector<std::uint8_t>& bytes) {" % (name, name))
    out.append("    writeInt64(static_cast<std::int64_t>(lower(value)), bytes);")
    out.append("}")
    return out


def app_function(description, operation, target):
    out = []
    args = ", ".join(app_argument(description, a) for a in operation.args)
    result_type = app_result(description, operation)
    if operation.kind == "constructor" and operation.name == "new":
        out.append("%s::%s(%s)" % (target.name, target.name, args))
        out.append("    : %s(UnsafeFromHandle{}, [&]() -> std::uint64_t {" % target.name)
        indent = "          "
    elif operation.kind == "constructor":
        out.append("std::shared_ptr<%s> %s::%s(%s) {" % (target.name, target.name,
                                                          lower_camel(operation.name), args))
        indent = "    "
    elif operation.kind == "method":
        out.append("%s %s::%s(%s) {" % (result_type, target.name,
                                        safe(lower_camel(operation.name)), args))
        indent = "    "
    else:
        out.append("%s %s(%s) {" % (result_type, lower_camel(operation.name), args))
        indent = "    "
    # The body's own names begin with "ffi", which no argument's name may (see validate).
    body = ["ensureInterfaceInitialized();"]
    call_args = []
    if operation.kind == "method":
        body.append("std::uint64_t ffiReceiver = cloneHandle();")
        call_args.append("ffiReceiver")
    for arg in operation.args:
        name = lower_camel(arg.name)
        type_ = arg.type
        if type_.kind == "primitive" and type_.name == "Bool":
            call_args.append("static_cast<int8_t>(%s ? 1 : 0)" % name)
        elif type_.kind == "primitive" and type_.name in C_SCALARS:
            call_args.append(name)
        elif type_.kind == "primitive" and type_.name == "String":
            body.append("CoreBuffer %sBuffer = coreBufferFromText(%s);" % (name, name))
            call_args.append(name + "Buffer")
        elif is_object(description, type_):
            body.append("std::uint64_t %sHandle = FfiConverterType%s::lower(%s);" %
                        (name, type_.name, name))
            call_args.append(name + "Handle")
        elif is_callback(description, type_):
            body.append("std::uint64_t %sHandle = FfiConverterCallbackInterface%s::lower(%s);" %
                        (name, type_.name, name))
            call_args.append(name + "Handle")
        else:
            body.append("CoreBuffer %sBuffer = %s::lower(%s);" % (name, app_converter(type_), name))
            call_args.append(name + "Buffer")
    body.append("CoreCallStatus ffiStatus = emptyCallStatus();")
    call_args.append("&ffiStatus")
    call = "%s(%s)" % (c_symbol(operation), ", ".join(call_args))
    result = operation.result
    if result is None:
        body.append("%s;" % call)
    else:
        body.append("auto ffiResult = %s;" % call)
    converter = "&throw%s" % operation.throws if operation.throws else "nullptr"
    throwing = operation.throws is not None
    if throwing:
        body.append("checkCallStatus(ffiStatus, %s);" % converter)
    else:
        body.append("checkCallStatusOrStop(ffiStatus);")
    conversion = None
    if result is not None:
        if is_object(description, result):
            conversion = "FfiConverterType%s::lift(ffiResult)" % result.name
            if operation.kind == "constructor":
                conversion = "ffiResult"
                if operation.name != "new":
                    conversion = "FfiConverterType%s::lift(ffiResult)" % result.name
        elif result.kind == "primitive" and result.name == "Bool":
            conversion = "ffiResult != 0"
        elif result.kind == "primitive" and result.name in C_SCALARS:
            conversion = "ffiResult"
        elif result.kind == "primitive" and result.name == "String":
            conversion = "textFromBuffer(ffiResult)"
        else:
            conversion = "%s::lift(ffiResult)" % app_converter(result)
            if not throwing:
                conversion = "liftOrStop([&] { return %s; })" % conversion
        body.append("return %s;" % conversion)
    for line in body:
        out.append(indent + line)
    if operation.kind == "constructor" and operation.name == "new":
        out.append("      }()) {}")
    else:
        out.append("}")
    return out


def generate_app_checksums(description, namespace, contract_version, alter):
    out = []
    out.append("// Generated from the interface description; do not edit.")
    out.append('#include "corvane_ffi.h"')
    out.append('#include "bindings/compatibility.h"')
    out.append("")
    out.append("namespace %s {" % namespace)
    out.append("")
    out.append("const std::uint32_t expectedContractVersion = %d;" % contract_version)
    out.append("const ExpectedChecksum expectedChecksums[] = {")
    for operation in checked_operations(description):
        out.append("    {&%s, %d}," % (checksum_symbol(operation),
                                       checksum(description, operation, alter)))
    out.append("};")
    out.append("const std::size_t expectedChecksumCount = %d;" %
               len(checked_operations(description)))
    out.append("")
    out.append("}  // namespace %s" % namespace)
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Tests: every record across both sides and back, every enumeration case in golden bytes


def sample_expression(description, type_, depth):
    """A core-side expression for a sample value; `seed` varies it."""
    if type_.kind == "optional":
        inner = sample_expression(description, type_.inner, depth)
        return "(seed++ %% 3 == 0 ? %s : %s{%s})" % ("std::nullopt", core_type(description, type_),
                                                   inner)
    if type_.kind == "sequence":
        inner = sample_expression(description, type_.inner, depth)
        return "%s{%s, %s}" % (core_type(description, type_), inner, inner)
    if type_.kind == "primitive":
        name = type_.name
        if name == "Bool":
            return "(seed++ % 2 == 1)"
        if name == "String":
            return 'sample_text(seed++)'
        if name == "Data":
            return 'sample_bytes(seed++)'
        return "static_cast<%s>(0x0102030405060708ULL * static_cast<unsigned>(seed++))" % (
            CPP_SCALARS[name])
    name = type_.name
    if name in description.enums:
        count = len(description.enums[name].cases)
        return "static_cast<%s>(seed++ %% %d + 1)" % (name, count)
    return "sample_%s(seed)" % name


def generate_round_trip_tests(description, core_ns, app_ns):
    out = []
    out.append("// Generated from the interface description; do not edit.")
    out.append("#include <gtest/gtest.h>")
    out.append("")
    out.append("#include <cstring>")
    out.append("")
    out.append('#include "bindings/app_generated.h"')
    out.append('#include "interface/core_generated.h"')
    out.append("")
    out.append("namespace {")
    out.append("")
    out.append("namespace core = %s;" % core_ns)
    out.append("namespace app = %s;" % app_ns)
    out.append("using namespace core;")
    out.append("")
    out.append("[[maybe_unused]] std::string sample_text(int seed) {")
    out.append('    return "t\\xC3\\xA9" + std::to_string(seed);')
    out.append("}")
    out.append("[[maybe_unused]] std::string sample_bytes(int seed) {")
    out.append("    return std::string{'\\xFF', '\\0', 'p'} + std::to_string(seed);")
    out.append("}")
    out.append("")
    for name in record_order(description):
        out.append("[[maybe_unused]] %s sample_%s(int& seed);" % (name, name))
    for name in record_order(description):
        out.append("%s sample_%s(int& seed) {" % (name, name))
        out.append("    %s value;" % name)
        for field in description.records[name].fields:
            out.append("    value.%s = %s;" % (core_field(field.name),
                                              sample_expression(description, field.type, 0)))
        out.append("    return value;")
        out.append("}")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    for name in record_order(description):
        out.append("TEST(RecordRoundTrip, %s) {" % name)
        out.append("    for (int start : {1, 2, 3}) {")
        out.append("        int seed = start;")
        out.append("        core::%s value = sample_%s(seed);" % (name, name))
        out.append("        core::Writer writer;")
        out.append("        core::write_Type%s(writer, value);" % name)
        out.append("        app::%s lifted = app::FfiConverterType%s::lift(writer.finish());" %
                   (name, name))
        out.append("        std::vector<std::uint8_t> bytes;")
        out.append("        app::FfiConverterType%s::write(lifted, bytes);" % name)
        out.append("        core::Reader reader(bytes.data(), bytes.size());")
        out.append("        EXPECT_EQ(core::read_Type%s(reader), value);" % name)
        out.append("        EXPECT_EQ(reader.remaining(), 0u);")
        out.append("    }")
        out.append("}")
        out.append("")
    for name in description.order:
        if name not in description.enums:
            continue
        count = len(description.enums[name].cases)
        out.append("TEST(EnumerationBytes, %s) {" % name)
        out.append("    for (std::int32_t index = 1; index <= %d; ++index) {" % count)
        out.append("        core::Writer writer;")
        out.append("        core::write_Type%s(writer, static_cast<core::%s>(index));" % (name,
                                                                                         name))
        out.append("        CoreBuffer buffer = writer.finish();")
        out.append("        const std::uint8_t expected[] = {0, 0, 0, static_cast<std::uint8_t>("
                   "index)};")
        out.append("        ASSERT_EQ(buffer.len, 4u);")
        out.append("        EXPECT_EQ(std::memcmp(buffer.data, expected, 4), 0);")
        out.append("        EXPECT_EQ(static_cast<std::int32_t>(app::FfiConverterType%s::lift("
                   "buffer)), index);" % name)
        out.append("    }")
        out.append("    for (std::int32_t index : {0, %d}) {" % (count + 1))
        out.append("        const std::uint8_t bytes[] = {0, 0, 0, static_cast<std::uint8_t>("
                   "index)};")
        out.append("        core::Reader reader(bytes, 4);")
        out.append("        try {")
        out.append("            core::read_Type%s(reader);" % name)
        out.append('            ADD_FAILURE() << "index " << index << " was read";')
        out.append("        } catch (const core::InterfaceFailure& failure) {")
        out.append('            EXPECT_EQ(std::string(failure.what()), "Invalid %s enum value: " +'
                   ' std::to_string(index));' % name)
        out.append("        }")
        out.append("        app::CoreBufferReader app_reader(bytes, 4);")
        out.append("        try {")
        out.append("            app::FfiConverterType%s::read(app_reader);" % name)
        out.append('            ADD_FAILURE() << "index " << index << " was read";')
        out.append("        } catch (const app::BindingInternalError& error) {")
        out.append("            EXPECT_EQ(error.kind(), app::BindingInternalError::"
                   "unexpectedEnumCase);")
        out.append("        }")
        out.append("    }")
        out.append("}")
        out.append("")
    return "\n".join(out) + "\n"


def generate_reader_fuzz_cases(description):
    # An X-macro list, so that the fuzz test reads every type without naming any.
    out = ["// Generated from the interface description; do not edit.",
           "// Every record, enumeration and error, for the readers' fuzz test."]
    for name in description.order:
        out.append("CORVANE_READER_FUZZ_TYPE(%s)" % name)
    return "\n".join(out) + "\n"


def generate_export_fuzz_cases(description, app_ns):
    # An X-macro list: every exported function once for each argument that can be malformed,
    # with that argument taken from the fuzz and every other one well-formed.
    out = ["// Generated from the interface description; do not edit.",
           "// Every exported function with one malformed argument, for the export fuzz test."]
    for operation in all_operations(description):
        positions = [index for index, arg in enumerate(operation.args)
                     if not is_object(description, arg.type) and
                     not is_callback(description, arg.type) and
                     (arg.type.kind != "primitive" or arg.type.name not in C_SCALARS or
                      arg.type.name == "Bool")]
        if any(is_callback(description, arg.type) for arg in operation.args):
            continue
        for bad in positions:
            arguments = []
            if operation.kind == "method":
                arguments.append('fuzz.object("%s")' % operation.owner)
            for index, arg in enumerate(operation.args):
                type_ = arg.type
                if is_object(description, type_):
                    arguments.append('fuzz.object("%s")' % type_.name)
                elif type_.kind == "primitive" and type_.name == "Bool":
                    arguments.append("fuzz.bad_flag()" if index == bad else "0")
                elif type_.kind == "primitive" and type_.name in C_SCALARS:
                    arguments.append("0")
                elif index == bad:
                    text = type_.kind == "primitive" and type_.name == "String"
                    arguments.append("fuzz.bad_buffer(%s)" % ("true" if text else "false"))
                elif type_.kind == "primitive" and type_.name == "String":
                    arguments.append("%s::coreBufferFromText(\"\")" % app_ns)
                elif type_.kind == "named" and type_.name in description.enums:
                    arguments.append("%s::%s::lower(%s::%s::%s)" % (
                        app_ns, app_converter(type_), app_ns, type_.name,
                        app_case(description.enums[type_.name].cases[0])))
                else:
                    arguments.append("%s::%s::lower(%s{})" % (
                        app_ns, app_converter(type_), app_type(description, type_)))
            arguments.append("fuzz.status()")
            call = "%s(%s)" % (c_symbol(operation), ", ".join(arguments))
            # What a call that was not refused returned is released, so that the leak check
            # sees only what the refusal itself left.
            kept = call if operation.result is None else "fuzz.keep(%s)" % call
            out.append('CORVANE_EXPORT_FUZZ_CASE("%s", "%s", fuzz, %s)' % (
                c_symbol(operation), operation.args[bad].name, kept))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("description", nargs="+", help="folder(s) or files of the description")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--core-namespace", default="corvane::core::interface")
    parser.add_argument("--app-namespace", default="corvane::bindings")
    parser.add_argument("--contract-version", type=int, default=30,
                        help="the contract version the application expects")
    parser.add_argument("--alter-checksum", default=None,
                        help="give this operation (Object::name or name) another expected "
                             "checksum, as a changed description would")
    parser.add_argument("--objects-header", default="interface/objects.h",
                        help="the hand-written header that defines the core's object types")
    parser.add_argument("--only", choices=["all", "app-checksums"], default="all")
    options = parser.parse_args()

    description = Description()
    try:
        paths = []
        for item in options.description:
            if os.path.isdir(item):
                paths += sorted(os.path.join(item, f) for f in os.listdir(item)
                                if f.endswith(".idl"))
            else:
                paths.append(item)
        for path in paths:
            parse_file(path, description)
        validate(description)
        record_order(description)
    except DescriptionError as error:
        print("interface description: %s" % error, file=sys.stderr)
        return 1

    out = options.out
    write_if_changed(os.path.join(out, "app", "bindings", "app_checksums.cpp"),
                     generate_app_checksums(description, options.app_namespace,
                                            options.contract_version, options.alter_checksum))
    if options.only == "app-checksums":
        return 0
    core_ns = options.core_namespace
    app_ns = options.app_namespace
    outputs = {
        ("public", "corvane_ffi.h"): generate_c_header(description),
        ("public", "corvane_ffi_checksums.inc"): generate_checksum_list(description),
        ("core", "interface", "core_generated.h"): generate_core_header(description, core_ns),
        ("core", "interface", "core_generated.cpp"): generate_core_source(description, core_ns),
        ("core", "interface", "core_exports.cpp"):
            generate_core_exports(description, core_ns, options.objects_header),
        ("app", "bindings", "app_generated.h"): generate_app_header(description, app_ns),
        ("app", "bindings", "app_generated.cpp"): generate_app_source(description, app_ns),
        **{("app", "bindings", "app_converters_%d.cpp" % part): text for part, text in
           enumerate(generate_app_converters(description, app_ns, APP_CONVERTER_PARTS))},
        ("tests", "interface_round_trip_test.cpp"):
            generate_round_trip_tests(description, core_ns, app_ns),
        ("tests", "interface_reader_fuzz_cases.inc"): generate_reader_fuzz_cases(description),
        ("tests", "interface_export_fuzz_cases.inc"):
            generate_export_fuzz_cases(description, app_ns),
    }
    for parts, text in outputs.items():
        write_if_changed(os.path.join(out, *parts), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
