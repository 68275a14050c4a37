#pragma once

#include <zip.h>

#include "git/error.h"

namespace corvane::core::zip_library {

// The functions of the system's ZIP reader that reading an archive calls.
struct ZipLibrary {
    decltype(&::zip_fdopen) fdopen;
    decltype(&::zip_discard) discard;
    decltype(&::zip_get_error) get_error;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&::zip_file_extra_field_get_by_id) file_extra_field_get_by_id;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_file_get_error) file_get_error;
    decltype(&::zip_fclose) fclose;
};

// The reader, opened the first time an archive is read and kept for the rest of the process.
// Linking it would map it, and the cryptography library beneath it, at every start of every
// program of the application, while few runs ever read an archive.
Result<const ZipLibrary*> zip_library();

}  // namespace corvane::core::zip_library
