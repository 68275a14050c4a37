#!/usr/bin/env python3
"""Shows that the census of the exported functions finds each kind of difference it exists for."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import census  # noqa: E402

DESCRIPTION = """
# Records are not exported functions.
record Change {
  path: Data
}
object Session {
  constructor open(path: String) throws Failure
  method changes() -> Sequence<Change> throws Failure  # a trailing comment
  method clear()
}
object Query {
  method cancel()
}
callback Observer {
  method on_change(change: Change)
}
function runtime(executable: Optional<String>) -> Change
"""

EXPORTED = {
    "corvane_ffi_core_buffer_free",
    "corvane_ffi_core_buffer_from_bytes",
    "corvane_ffi_contract_version",
    "corvane_ffi_fn_clone_session",
    "corvane_ffi_fn_free_session",
    "corvane_ffi_fn_clone_query",
    "corvane_ffi_fn_free_query",
    "corvane_ffi_fn_constructor_session_open",
    "corvane_ffi_checksum_constructor_session_open",
    "corvane_ffi_fn_method_session_changes",
    "corvane_ffi_checksum_method_session_changes",
    "corvane_ffi_fn_method_session_clear",
    "corvane_ffi_checksum_method_session_clear",
    "corvane_ffi_fn_method_query_cancel",
    "corvane_ffi_checksum_method_query_cancel",
    "corvane_ffi_fn_init_callback_vtable_observer",
    "corvane_ffi_checksum_method_observer_on_change",
    "corvane_ffi_fn_func_runtime",
    "corvane_ffi_checksum_func_runtime",
}

TOTALS = {
    "methods": 3,
    "constructors": 1,
    "functions": 1,
    "clone": 2,
    "free": 2,
    "callback tables": 1,
    "buffer": 2,
    "contract version": 1,
    "checksums": 6,
}

METHODS = {"Session": 2, "Query": 1}


class CensusTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def describe(self, text):
        (pathlib.Path(self.folder.name) / "objects.idl").write_text(text, encoding="utf-8")
        return census.read_description(self.folder.name)

    def problems(self, text, exported):
        return census.census(self.describe(text), exported, TOTALS, METHODS)

    def test_a_matching_library_passes(self):
        self.assertEqual(self.problems(DESCRIPTION, EXPORTED), [])

    def test_a_declared_operation_without_its_function_is_named(self):
        exported = EXPORTED - {"corvane_ffi_fn_method_session_clear"}
        self.assertEqual(self.problems(DESCRIPTION, exported),
                         ["declared but not exported: corvane_ffi_fn_method_session_clear"])

    def test_an_exported_function_without_a_declaration_is_named(self):
        exported = EXPORTED | {"corvane_ffi_fn_method_session_reset"}
        self.assertEqual(self.problems(DESCRIPTION, exported),
                         ["exported but not declared: corvane_ffi_fn_method_session_reset"])

    def test_an_operation_missing_on_both_sides_moves_the_pinned_counts(self):
        text = DESCRIPTION.replace("  method clear()\n", "")
        exported = EXPORTED - {"corvane_ffi_fn_method_session_clear",
                               "corvane_ffi_checksum_method_session_clear"}
        self.assertEqual(self.problems(text, exported), [
            "2 methods, expected 3",
            "5 checksums, expected 6",
            "Session: 1 methods, expected 2",
        ])

    def test_an_object_missing_on_both_sides_moves_its_handle_counts(self):
        text = DESCRIPTION.replace("object Query {\n  method cancel()\n}\n", "")
        exported = {s for s in EXPORTED if "query" not in s}
        self.assertEqual(self.problems(text, exported), [
            "2 methods, expected 3",
            "1 clone, expected 2",
            "1 free, expected 2",
            "5 checksums, expected 6",
            "Query: no methods, expected 1",
        ])

    def test_a_member_it_cannot_read_stops_the_census(self):
        with self.assertRaisesRegex(census.DescriptionError, "objects.idl:3"):
            self.describe("object Session {\n  method clear()\n  property name: String\n}\n")
        with self.assertRaisesRegex(census.DescriptionError, "cannot read member"):
            self.describe("callback Observer {\n  constructor new()\n}\n")

    def test_only_defined_corvane_functions_of_the_listing_count(self):
        listing = pathlib.Path(self.folder.name) / "listing"
        listing.write_text("\nframe.cpp.o:\n0000000000000040 T corvane_ffi_contract_version\n"
                           "0000000000000000 T _ZN7corvane4core9interfaceE\n"
                           "0000000000000010 T other_function\n", encoding="utf-8")
        nm = pathlib.Path(self.folder.name) / "nm"
        nm.write_text(f"#!/bin/sh\ncat '{listing}'\n", encoding="utf-8")
        os.chmod(nm, 0o700)
        self.assertEqual(census.exported_functions("archive.a", str(nm)),
                         {"corvane_ffi_contract_version"})
        with listing.open("a", encoding="utf-8") as out:
            out.write("0000000000000000 D corvane_ffi_table\n")
        with self.assertRaisesRegex(census.DescriptionError, "corvane_ffi_table"):
            census.exported_functions("archive.a", str(nm))


if __name__ == "__main__":
    unittest.main()
