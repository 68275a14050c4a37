// Options the sanitized test programs always run with. They are compiled in rather than set in
// the tests' environment, because test discovery hands on only the first variable of a list.
extern "C" {
const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
const char* __tsan_default_options() {
    return "halt_on_error=1";
}
}
