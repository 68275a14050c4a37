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

// Typing over a masked URL: the mask gives back what it hid where it still stands, and whatever
// the user typed in its place is kept.
TEST(RemoteUrlMask, TypingOverTheMaskKeepsWhatItHid) {
    struct Row {
        const char* name;
        const char* real;
        const char* typed;
        const char* written;
    };
    const Row rows[] = {
        {"host changed", "https://alice:s3cret@example.com/team/repo.git",
         "https://***@example.net/team/repo.git", "https://alice:s3cret@example.net/team/repo.git"},
        {"untouched", "https://alice:s3cret@example.com/r.git", "https://***@example.com/r.git",
         "https://alice:s3cret@example.com/r.git"},
        {"new user information", "https://alice:s3cret@example.com/r.git",
         "https://bob:other@example.com/r.git", "https://bob:other@example.com/r.git"},
        {"user information removed", "https://alice:s3cret@example.com/r.git",
         "https://example.com/r.git", "https://example.com/r.git"},
        {"at sign in the password", "https://a:p@ss@example.com/r.git",
         "https://***@example.org/r.git", "https://a:p@ss@example.org/r.git"},
        {"scheme changed", "https://alice:s3cret@example.com/r.git", "ssh://***@example.com/r.git",
         "ssh://alice:s3cret@example.com/r.git"},
        {"secret query value", "https://example.com/r.git?access_token=x1&ref=main",
         "https://example.org/r.git?access_token=***&ref=dev",
         "https://example.org/r.git?access_token=x1&ref=dev"},
        {"both", "https://alice:pw@example.com/r.git?token=t&a=1#top",
         "https://***@example.com/s.git?token=***&a=1#top",
         "https://alice:pw@example.com/s.git?token=t&a=1#top"},
        {"nothing was hidden", "https://example.com/r.git", "https://***@example.com/r.git",
         "https://***@example.com/r.git"},
        {"a new remote", "", "https://***@example.com/r.git", "https://***@example.com/r.git"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString real = QString::fromUtf8(row.real);
        EXPECT_EQ(unmaskedRemoteUrl(QString::fromUtf8(row.typed), real),
                  QString::fromUtf8(row.written));
        EXPECT_EQ(unmaskedRemoteUrl(maskedRemoteUrl(real), real), real);
    }
}

}  // namespace
}  // namespace corvane::store
