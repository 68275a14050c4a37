#pragma once

#include <string>

#include "support/temp_repo.h"

namespace corvane::test {

// Makes HEAD a new commit on top of it, with HEAD's tree and a signature no key made: a listing
// that shows signatures starts the signature program for it. Returns the commit's id.
inline std::string commit_forged_signature(const TempRepo& repo) {
    const std::string object =
        "tree " + repo.rev_parse("HEAD^{tree}") + "\nparent " + repo.head() +
        "\nauthor Ann <ann@example.com> 1700000000 +0000"
        "\ncommitter Ann <ann@example.com> 1700000000 +0000"
        "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEEZm9yZ2VkIHNpZ25hdHVyZQ==\n"
        " -----END PGP SIGNATURE-----\n\nForged\n";
    std::string oid = repo.git({"hash-object", "-t", "commit", "-w", "--stdin"}, object);
    oid.pop_back();
    repo.git({"reset", "--quiet", "--hard", oid});
    return oid;
}

}  // namespace corvane::test
