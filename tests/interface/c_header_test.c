/* The public header compiled as C: buffers, the contract version and every checksum. */
#include <stdio.h>
#include <string.h>

#include "corvane_ffi.h"

static int failures = 0;

/* Records a failure and carries on, so one run reports every failed check; main turns the count
   into the exit status. */
static void check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

static CoreCallStatus empty_status(void) {
    CoreCallStatus status;
    memset(&status, 0, sizeof status);
    return status;
}

int main(void) {
    const uint8_t bytes[3] = {'a', 'b', 'c'};
    BorrowedBytes borrowed = {3, bytes};
    CoreCallStatus status = empty_status();
    CoreBuffer buffer = corvane_ffi_core_buffer_from_bytes(borrowed, &status);
    check(status.code == 0, "copying bytes succeeds");
    check(buffer.len == 3 && buffer.capacity >= 3, "the copy holds three bytes");
    check(buffer.data != NULL && memcmp(buffer.data, bytes, 3) == 0, "the copy holds the bytes");
    corvane_ffi_core_buffer_free(buffer, &status);
    check(status.code == 0, "freeing the copy succeeds");

    BorrowedBytes nothing = {0, NULL};
    buffer = corvane_ffi_core_buffer_from_bytes(nothing, &status);
    check(status.code == 0 && buffer.len == 0 && buffer.capacity == 0, "no bytes, empty buffer");
    corvane_ffi_core_buffer_free(buffer, &status);
    check(status.code == 0, "freeing an empty buffer succeeds");

    /* The pointer is valid here, so the length is the only thing wrong with the argument. */
    BorrowedBytes negative = {-1, bytes};
    buffer = corvane_ffi_core_buffer_from_bytes(negative, &status);
    check(status.code == 2, "a negative length fails with status 2");
    check(buffer.data == NULL && buffer.len == 0 && buffer.capacity == 0, "a failure is all zero");
    /* The failed call's status still holds the message buffer, so the release reports into a
       status of its own. */
    CoreCallStatus release_status = empty_status();
    corvane_ffi_core_buffer_free(status.error_buf, &release_status);
    check(release_status.code == 0, "the message buffer is freed");

    check(corvane_ffi_contract_version() == 30, "contract version 30");

    int checksums = 0;
/* The included list expands this once per entry. Stringizing the name lets a failed check say
   which function it was, and the counter shows how many entries were expanded. */
#define X(function) \
    ++checksums;    \
    check(function() == function(), #function " returns the same value each call");
#include "corvane_ffi_checksums.inc"
#undef X
    /* An empty list would expand to no checks at all and pass unnoticed without this. */
    check(checksums > 0, "the interface has checksum functions");

    if (failures == 0) {
        printf("%d checksum functions checked\n", checksums);
    }
    return failures == 0 ? 0 : 1;
}
