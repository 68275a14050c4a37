#include <gtest/gtest.h>

#include <QString>

#include "store/remote_url_mask.h"

namespace corvane::store {
namespace {

TEST(RemoteUrlMask, ShownUrlsKeepNoSecret) {
    struct Row {
        const char* name;
        const char* url;
        const char* shown;
    };
    const Row rows[] = {
        {"user and password", "https://alice:s3cret@example.com/team/repo.git",
         "https://***@example.com/team/repo.git"},
        {"token as the user", "https://ghp_abc123@github.com/o/r.git",
         "https://***@github.com/o/r.git"},
        {"at sign in the password", "https://a:p@ss@example.com/r.git",
         "https://***@example.com/r.git"},
        {"at sign in the path only", "https://example.com/p@th/r.git",
         "https://example.com/p@th/r.git"},
        {"secret query parameter", "https://example.com/r.git?access_token=x&ref=main#top",
         "https://example.com/r.git?access_token=***&ref=main#top"},
        {"scp-like ssh", "git@example.com:team/repo.git", "git@example.com:team/repo.git"},
        {"ssh user", "ssh://git@example.com:22/r.git", "ssh://***@example.com:22/r.git"},
        {"local path", "/srv/git/r.git", "/srv/git/r.git"},
        {"file URL", "file:///srv/git/r.git", "file:///srv/git/r.git"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(maskedRemoteUrl(QString::fromUtf8(row.url)), QString::fromUtf8(row.shown));
    }
}

}  // namespace
}  // namespace corvane::store
