/*
 * Loads the ZIP reader at run time and hands out a table of its functions, so that a missing
 * library becomes an ordinary error. zip_library is the entry point: its first call runs
 * open_library, and later calls share that result.
 */
#include "repository/zip_library.h"

#include <dlfcn.h>

#include <string>

namespace corvane::core::zip_library {

namespace {

// On success the handle stays open, because the pointers in the table are valid only while the
// library is loaded.
Result<ZipLibrary> open_library() {
    // RTLD_LOCAL: the reader's symbols stay out of the way of every later lookup.
    void* handle = ::dlopen(CORVANE_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return std::unexpected(
            GitCoreError::io("The ZIP reader " CORVANE_LIBZIP_SONAME " could not be loaded: " +
                             std::string(reason != nullptr ? reason : "unknown error") + "."));
    }
    ZipLibrary library{};
    std::string missing;
    // Casts each symbol to the type of its table field, and remembers only the first missing name
    // for the message.
    const auto bind = [&]<typename Function>(Function& function, const char* name) {
        function = reinterpret_cast<Function>(::dlsym(handle, name));
        if (function == nullptr && missing.empty()) {
            missing = name;
        }
    };
    bind(library.fdopen, "zip_fdopen");
    bind(library.discard, "zip_discard");
    bind(library.get_error, "zip_get_error");
    bind(library.error_init_with_code, "zip_error_init_with_code");
    bind(library.error_strerror, "zip_error_strerror");
    bind(library.error_fini, "zip_error_fini");
    bind(library.get_num_entries, "zip_get_num_entries");
    bind(library.stat_init, "zip_stat_init");
    bind(library.stat_index, "zip_stat_index");
    bind(library.file_get_external_attributes, "zip_file_get_external_attributes");
    bind(library.file_extra_field_get_by_id, "zip_file_extra_field_get_by_id");
    bind(library.fopen_index, "zip_fopen_index");
    bind(library.fread, "zip_fread");
    bind(library.file_get_error, "zip_file_get_error");
    bind(library.fclose, "zip_fclose");
    // A table with gaps is never returned: one missing function refuses the whole library.
    if (!missing.empty()) {
        ::dlclose(handle);
        return std::unexpected(GitCoreError::io(
            "The ZIP reader " CORVANE_LIBZIP_SONAME " has no function " + missing + "."));
    }
    return library;
}

}  // namespace

Result<const ZipLibrary*> zip_library() {
    // Initialization of a local static runs once, even with several threads calling. A failure is
    // kept too, so a library installed later is noticed only after a restart.
    static const Result<ZipLibrary> library = open_library();
    if (!library) {
        return std::unexpected(library.error());
    }
    return &*library;
}

}  // namespace corvane::core::zip_library
