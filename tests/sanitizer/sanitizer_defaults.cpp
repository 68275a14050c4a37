// Options the sanitized programs always run with, whoever starts them: a test, git running the
// askpass helper, a person. They are compiled in rather than set in the tests' environment,
// because test discovery hands on only the first variable of a list, and the discovery itself
// runs the programs. A variable set by hand still adds to them.
extern "C" {
// Dynamic TLS is not followed through __tls_get_addr: a library loaded with a plugin and
// unloaded with it at exit (libjpeg, beneath Qt's image plugins) leaves that record naming its
// freed block, and the leak check's thread scan then crashed on it. The blocks are the heap's,
// reached from each thread's own TLS, so the check still sees what they hold.
const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0";
}
#ifdef CORVANE_LSAN_SUPPRESSIONS
// The file names each leak of a library below the project that is left alone, and why.
const char* __lsan_default_options() {
    return "suppressions=" CORVANE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif
const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
const char* __tsan_default_options() {
    return "halt_on_error=1";
}
}
