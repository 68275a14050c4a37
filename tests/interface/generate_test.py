#!/usr/bin/env python3
"""Shows that the interface generator refuses broken descriptions and that its checksums follow
the declarations they cover."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

GENERATOR = pathlib.Path(__file__).resolve().parents[2] / "core" / "interface" / "generate.py"

SOUND = """
record Change {
  path: Data
  kind: ChangeKind
}
enum ChangeKind {
  Added
  Deleted
}
error Failure {
  Failed(code: ChangeKind, message: String)
}
object Session {
  constructor open(path: String) throws Failure
  method changes() -> Sequence<Change> throws Failure
  method answer(id: UInt64, response: secret String)
}
function count() -> UInt64
"""


def generate(text, *arguments):
    with tempfile.TemporaryDirectory() as folder:
        description = pathlib.Path(folder) / "d.idl"
        description.write_text(text, encoding="utf-8")
        out = pathlib.Path(folder) / "out"
        result = subprocess.run([sys.executable, str(GENERATOR), str(description), "--out",
                                 str(out), *arguments], capture_output=True, text=True)
        checksums = {}
        exports = out / "core" / "interface" / "core_exports.cpp"
        if exports.exists():
            lines = exports.read_text(encoding="utf-8").splitlines()
            for index, line in enumerate(lines):
                if "corvane_ffi_checksum_" in line:
                    symbol = line.split("uint16_t ")[1].split("(")[0]
                    checksums[symbol] = lines[index + 1].strip()
        return result, checksums


class Refusals(unittest.TestCase):
    def refused(self, text, words):
        result, _ = generate(text)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(words, result.stderr)

    def test_a_name_declared_twice(self):
        self.refused(SOUND + "enum ChangeKind {\n  Other\n}\n", "declared twice")

    def test_an_unknown_type(self):
        self.refused("record R {\n  x: Missing\n}\n", "unknown type 'Missing'")

    def test_an_object_inside_a_record(self):
        self.refused(SOUND + "record Holder {\n  session: Session\n}\n", "top-level")

    def test_a_secret_that_is_no_text(self):
        self.refused("object O {\n  method m(x: secret UInt64)\n}\n", "only a String")

    def test_a_record_that_holds_itself(self):
        self.refused("record R {\n  next: Optional<R>\n}\n", "holds itself")

    def test_an_argument_named_like_the_generated_codes_own_variables(self):
        self.refused("object O {\n  method m(ffi_status: UInt64)\n}\n", "beginning with 'ffi'")
        self.refused("callback C {\n  method m(ffiResult: String)\n}\n", "beginning with 'ffi'")

    def test_an_unclosed_block(self):
        self.refused("record R {\n  x: String\n", "not closed")


class Checksums(unittest.TestCase):
    def test_every_operation_has_one_and_they_are_stable(self):
        result, first = generate(SOUND)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(first), sorted([
            "corvane_ffi_checksum_constructor_session_open",
            "corvane_ffi_checksum_func_count",
            "corvane_ffi_checksum_method_session_answer",
            "corvane_ffi_checksum_method_session_changes",
        ]))
        self.assertEqual(generate(SOUND)[1], first)

    def test_a_changed_record_changes_the_checksums_that_carry_it(self):
        _, before = generate(SOUND)
        _, after = generate(SOUND.replace("  kind: ChangeKind\n", "  kind: ChangeKind\n"
                                          "  size: UInt64\n"))
        changed = {name for name in before if before[name] != after[name]}
        self.assertEqual(changed, {"corvane_ffi_checksum_method_session_changes"})


if __name__ == "__main__":
    unittest.main()
