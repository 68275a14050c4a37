#!/usr/bin/env python3
"""Shows that the description checker finds each kind of problem it exists for."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_description  # noqa: E402

SOUND = """
# A result.
record Change {
  path: Data
  kind: Optional<Sequence<ChangeKind>>
}
enum ChangeKind {
  Added
  Deleted
}
error Failure {
  Git(code: ChangeKind, message: String, exit_code: Optional<Int32>)
}
object Session {
  constructor open(path: String) throws Failure
  method changes() -> Sequence<Change> throws Failure
  method answer(id: UInt64, response: secret String)
  method clear()
}
callback Observer {
  method on_change(change: Change, is_last: Bool)
}
function runtime(executable: Optional<String>) -> Change throws Failure
"""


class CheckDescriptionTest(unittest.TestCase):
    def problems(self, *files):
        with tempfile.TemporaryDirectory() as folder:
            for index, text in enumerate(files):
                pathlib.Path(folder, f"part{index}.idl").write_text(text, encoding="utf-8")
            return check_description.check(folder)

    def test_sound_description_passes(self):
        self.assertEqual(self.problems(SOUND), [])

    def test_rejections(self):
        rows = {
            "undeclared type": ("record A {\n  b: Missing\n}\n", "type 'Missing' is not declared"),
            "undeclared nested": ("record A {\n  b: Optional<Sequence<Nope>>\n}\n",
                                  "type 'Nope' is not declared"),
            "unknown wrapper": ("record A {\n  b: Map<String>\n}\n", "malformed type"),
            "repeated field": ("record A {\n  b: Bool\n  b: Bool\n}\n", "member 'b' repeats"),
            "repeated case": ("enum E {\n  One\n  One\n}\n", "case 'One' repeats"),
            "camel field": ("record A {\n  isBare: Bool\n}\n", "is not snake_case"),
            "lower case": ("enum E {\n  one\n}\n", "is not an UpperCamelCase name"),
            "unclosed": ("record A {\n  b: Bool\n", "is not closed"),
            "undeclared result": ("function f() -> Gone\n", "type 'Gone' is not declared"),
        }
        for name, (text, expected) in rows.items():
            with self.subTest(name):
                problems = self.problems(text)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_name_repeated_across_files(self):
        problems = self.problems(SOUND, "enum Change {\n  One\n}\n")
        self.assertTrue(any("'Change' is already declared at part0.idl" in p for p in problems),
                        problems)


if __name__ == "__main__":
    unittest.main()
