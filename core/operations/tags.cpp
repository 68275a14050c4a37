/*
 * Lists, creates, checks, deletes, checks out and pushes tags by running git through m_runner.
 * Listing first reads names and object ids, then full records only for ids missing from the cache
 * in m_tag_objects, which has its own mutex. Operations on an existing tag take the object id the
 * caller last saw and refuse to go on when the tag no longer holds it. Creation, checkout and both
 * deletions take the write guard and reset the cached state once git has succeeded. The two remote
 * operations also carry an operation id and hand their result, good or bad, to
 * finish_sync_operation.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "history/history.h"
#include "history/tag_records.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

constexpr std::string_view TAGS_PREFIX = "refs/tags/";

// The bytes of tag names that one listing of their objects may take as arguments.
constexpr std::size_t tag_listing_budget = 64 * 1024;

GitCoreError invalid_tag(std::string detail) {
    return GitCoreError::InvalidTag{std::move(detail)};
}

GitCoreError invalid_sync(std::string detail) {
    return GitCoreError::InvalidSync{std::move(detail)};
}

// The full name keeps git from taking a branch of the same name for the tag: "v1" becomes
// "refs/tags/v1". It also keeps a name that starts with a dash from reading as an option.
std::string tag_reference(std::string_view name) {
    return std::string(TAGS_PREFIX) + std::string(name);
}

// Trimmed of Unicode white space; invalid UTF-8 is decoded first so that it trims safely.
bool is_blank(std::string_view text) {
    const std::string decoded = text::decode_lossy(text);
    return text::trim_whitespace(decoded).empty();
}

// Whether an "ls-remote --refs" listing holds exactly this reference; names are compared as
// git's bytes, which need not be UTF-8.
Result<bool> remote_has_reference(std::string_view listing, std::string_view reference) {
    for (const std::string_view line : text::split_lines(listing)) {
        const std::size_t tab = line.find('\t');
        // A line without a tab fails the whole check: counting it as "not there" could pass over a
        // remote that does hold the tag.
        if (tab == std::string_view::npos) {
            return std::unexpected(invalid_tag("remote tag reference has an invalid format"));
        }
        if (auto valid = history::validate_tag_oid(line.substr(0, tab)); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        // git matches an ls-remote pattern against the ends of reference names, so asking for
        // "refs/tags/v1" may also list "refs/x/refs/tags/v1". Only the exact name counts.
        if (line.substr(tab + 1) == reference) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads the full record of every tag in a single git run, without using or filling the cache.
// tags() falls back to it when its own two listings disagree.
Result<std::vector<history::TagInfo>> Repository::all_tags() const {
    auto listing =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"for-each-ref", std::string(history::TAG_RECORD_FORMAT), "refs/tags"},
                     std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    auto parsed = history::parse_tag_records(listing->stdout_bytes);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    history::sort_tags(*parsed);
    return parsed;
}

// Works in two listings: a cheap one of names and ids, then one of full records for the ids the
// cache lacks. With 500 tags of which one is new, the second listing names just that one; with
// none new it is not run at all.
Result<std::vector<history::TagInfo>> Repository::tags() const {
    auto listing =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"for-each-ref", std::string(history::TAG_REFERENCE_FORMAT), "refs/tags"},
                     std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    auto references = history::parse_tag_references(listing->stdout_bytes);
    if (!references) {
        return std::unexpected(std::move(references.error()));
    }
    // Taken while this listing runs: another one at the same time reads every object itself.
    std::map<std::string, history::TagInfo> objects;
    {
        const std::lock_guard lock(m_tag_objects.mutex);
        // The swap leaves the cache empty until the new one is stored near the end. A return
        // before that, on an error or through all_tags(), leaves it empty, which costs the next
        // listing a full read but never gives it stale records.
        objects.swap(m_tag_objects.value);
    }
    std::vector<std::string> unread;
    std::set<std::string> asked;
    std::size_t bytes = 0;
    for (const history::TagReference& reference : *references) {
        // Several tags may name one object, and one record serves them all: if "v1" and "latest"
        // both hold the same unknown id, only the first of them is put on the list.
        if (!objects.contains(reference.oid) && asked.insert(reference.oid).second) {
            unread.push_back(reference.full_name);
            // The extra byte stands for the terminator of each argument. Names of 31 bytes cost 32
            // each, so 2048 of them just fit the budget of 65536.
            bytes += reference.full_name.size() + 1;
        }
    }
    if (!unread.empty()) {
        std::vector<std::string> arguments{"for-each-ref", std::string(history::TAG_RECORD_FORMAT)};
        if (bytes <= tag_listing_budget) {
            arguments.insert(arguments.end(), unread.begin(), unread.end());
        } else {
            // Too many names for one command line: the whole namespace is read instead, which also
            // returns records the cache already had.
            arguments.emplace_back("refs/tags");
        }
        auto records = m_runner.run(command::Initiator::automatic, m_root_path,
                                    std::move(arguments), std::nullopt, true, {0});
        if (!records) {
            return std::unexpected(std::move(records.error()));
        }
        auto parsed = history::parse_tag_records(records->stdout_bytes);
        if (!parsed) {
            return std::unexpected(std::move(parsed.error()));
        }
        for (history::TagInfo& tag : *parsed) {
            // A record just read replaces one kept from before under the same id.
            objects.insert_or_assign(tag.oid, std::move(tag));
        }
    }
    std::vector<history::TagInfo> tags;
    tags.reserve(references->size());
    std::map<std::string, history::TagInfo> listed;
    for (const history::TagReference& reference : *references) {
        const auto found = objects.find(reference.oid);
        if (found == objects.end()) {
            // The tag moved between the two listings: one listing of everything answers alone.
            return all_tags();
        }
        // The record may have been read under another tag that holds the same object, so the
        // reference is passed along with it.
        tags.push_back(history::tag_of_reference(reference, found->second));
        // Copied, not moved, because a later reference with the same id looks it up again. Ids
        // that no tag holds any more are not carried over, so the cache does not grow with deleted
        // tags.
        listed.insert(*found);
    }
    {
        const std::lock_guard lock(m_tag_objects.mutex);
        m_tag_objects.value = std::move(listed);
    }
    history::sort_tags(tags);
    return tags;
}

// The stricter check, for names about to be created. Existing tags go through
// validate_tag_reference alone, so that one whose name is not UTF-8 can still be deleted, checked
// out or pushed.
Result<void> Repository::validate_tag_name(std::string_view name) const {
    if (name.empty() || !text::is_valid_utf8(name) || text::trim_whitespace(name) != name) {
        return std::unexpected(
            invalid_tag("tag name cannot be empty or contain surrounding whitespace"));
    }
    return validate_tag_reference(name);
}

Result<void> Repository::validate_tag_reference(std::string_view name) const {
    // A NUL would end the argument early and name another reference.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return std::unexpected(invalid_tag("tag name cannot be empty or contain a NUL byte"));
    }
    auto checked = m_runner.run(command::Initiator::automatic, m_root_path,
                                {"check-ref-format", tag_reference(name)}, std::nullopt, true, {0});
    if (!checked) {
        // Git ran and refused the name, as it does for "a..b": that is the caller's invalid tag.
        // Other errors say nothing about the name and are passed on unchanged.
        if (checked.error().is<GitCoreError::CommandFailed>()) {
            return std::unexpected(invalid_tag("invalid tag name " + text::decode_lossy(name)));
        }
        return std::unexpected(std::move(checked.error()));
    }
    return {};
}

// Checks that the tag still holds the object the caller saw. The reference is not peeled, so for
// an annotated tag the id is that of the tag object, not of the commit it points to.
Result<void> Repository::ensure_tag_matches(std::string_view name,
                                            std::string_view expected_oid) const {
    if (auto valid = validate_tag_reference(name); !valid) {
        return valid;
    }
    if (auto valid = history::validate_tag_oid(expected_oid); !valid) {
        return valid;
    }
    // A tag deleted since the list was read is as stale as a moved one.
    auto resolved = m_runner.run(command::Initiator::automatic, m_root_path,
                                 {"rev-parse", "--verify", "--quiet", tag_reference(name)},
                                 std::nullopt, true, {0, 1});
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    // An absent tag exits with 1 and prints nothing, so it fails this comparison just as a moved
    // one does.
    if (text::decode_lossy(text::trim_line_ends(resolved->stdout_bytes)) != expected_oid) {
        return std::unexpected(
            invalid_tag("tag reference changed; refresh the tag list and try again"));
    }
    return {};
}

// The guard is held from the checks to the final listing, so the tag returned is looked up under
// the same lock that created it.
Result<history::TagInfo> Repository::create_tag(const history::TagCreateOptions& options) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto valid = validate_tag_name(options.name); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (options.target_oid) {
        if (auto valid = history::validate_commit_oid(*options.target_oid); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    // A message of white space alone counts as none: a lightweight tag may come with one, and an
    // annotated tag is refused for it.
    const bool message_used = options.message && !is_blank(*options.message);
    std::vector<std::string> arguments{"tag"};
    if (options.kind == history::TagKind::annotated) {
        if (!message_used) {
            return std::unexpected(invalid_tag("annotated tags require a message"));
        }
        // The message travels as a command argument, which a NUL would cut short.
        if (options.message->find('\0') != std::string::npos) {
            return std::unexpected(invalid_tag("tag message cannot contain a NUL byte"));
        }
        arguments.insert(arguments.end(), {"--annotate", "--message", *options.message});
    } else if (message_used) {
        return std::unexpected(invalid_tag("lightweight tags cannot contain a message"));
    }
    arguments.insert(arguments.end(), {"--", options.name});
    // Without a target git tags the current HEAD.
    if (options.target_oid) {
        arguments.push_back(*options.target_oid);
    }
    auto created = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                                std::nullopt, false, {0});
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    // The tag exists from here on, so an error returned below does not mean that nothing was
    // created.
    reset_cached_state();
    auto listed = tags();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    const auto tag = std::ranges::find_if(
        *listed, [&](const history::TagInfo& info) { return info.name == options.name; });
    if (tag == listed->end()) {
        return std::unexpected(invalid_tag("created tag was not returned by Git"));
    }
    return *tag;
}

Result<void> Repository::delete_local_tag(std::string_view name, std::string_view expected_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    // This check gives the clear error for a stale list; the old value handed to update-ref covers
    // a change made by another process after it.
    if (auto matches = ensure_tag_matches(name, expected_oid); !matches) {
        return matches;
    }
    // With the old value git deletes the reference only while it still holds it.
    auto deleted =
        m_runner.run(command::Initiator::user_action, m_root_path,
                     {"update-ref", "-d", tag_reference(name), std::string(expected_oid)},
                     std::nullopt, false, {0});
    if (!deleted) {
        return std::unexpected(std::move(deleted.error()));
    }
    reset_cached_state();
    return {};
}

// Leaves HEAD detached at the tag's commit. Without discard_changes git itself refuses a switch
// that would overwrite local changes.
Result<void> Repository::checkout_tag(std::string_view name, std::string_view expected_oid,
                                      bool discard_changes) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (auto matches = ensure_tag_matches(name, expected_oid); !matches) {
        return matches;
    }
    std::vector<std::string> arguments{"switch", "--detach"};
    if (discard_changes) {
        arguments.emplace_back("--discard-changes");
    }
    // Switches to the id that was checked, not to the name, so a tag moved in the meantime cannot
    // change what is checked out. Git peels an annotated tag's id to its commit.
    arguments.insert(arguments.end(), {"--", std::string(expected_oid)});
    auto switched = m_runner.run(command::Initiator::user_action, m_root_path, std::move(arguments),
                                 std::nullopt, false, {0});
    if (!switched) {
        return std::unexpected(std::move(switched.error()));
    }
    reset_cached_state();
    return {};
}

// The refspec pairs the id with the full name, as in "<oid>:refs/tags/v1". It is not forced, so
// git rejects the push when the remote has that tag on another object.
Result<void> Repository::push_tag(std::uint64_t operation_id, std::string_view name,
                                  std::string_view expected_oid, std::string_view remote) {
    auto result = [&]() -> Result<void> {
        if (auto matches = ensure_tag_matches(name, expected_oid); !matches) {
            return matches;
        }
        if (auto configured = ensure_remote_configured(remote); !configured) {
            return configured;
        }
        // The remote receives exactly the object that was checked, whatever the tag says now.
        return perform_sync_command(operation_id, sync::SyncOperationKind::push,
                                    {"push", "--progress", "--", std::string(remote),
                                     std::string(expected_oid) + ":" + tag_reference(name)},
                                    std::nullopt);
    }();
    // The steps sit in a lambda so that each early return still comes through here and the
    // operation is finished.
    finish_sync_operation(*this, operation_id, result);
    return result;
}

// Looks up the remote's push URLs, probes each for the tag, and only then deletes. The local tag
// must still hold expected_oid, which is also the value the remote's tag must have.
Result<void> Repository::delete_remote_tag(std::uint64_t operation_id, std::string_view name,
                                           std::string_view expected_oid, std::string_view remote) {
    const std::string reference = tag_reference(name);
    auto result = [&]() -> Result<void> {
        if (auto matches = ensure_tag_matches(name, expected_oid); !matches) {
            return matches;
        }
        if (auto configured = ensure_remote_configured(remote); !configured) {
            return configured;
        }
        // The returns up to here skip settle_sync_command below; once the write guard is taken,
        // every outcome passes through it.
        if (auto running = ensure_sync_running(operation_id, sync::SyncOperationKind::push);
            !running) {
            return running;
        }
        const RepositoryWriteGuard guard = lock_for_write();
        auto locked_run = [&]() -> Result<void> {
            if (auto unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
                return unlocked;
            }
            // Checked again because the tag may have moved while this call waited for the write
            // guard.
            if (auto matches = ensure_tag_matches(name, expected_oid); !matches) {
                return matches;
            }
            auto urls = m_runner.isolated_logged().run(
                command::Initiator::automatic, m_root_path,
                {"remote", "get-url", "--push", "--all", "--", std::string(remote)}, std::nullopt,
                true, {0});
            if (!urls) {
                return std::unexpected(std::move(urls.error()));
            }
            if (!text::is_valid_utf8(urls->stdout_bytes)) {
                return std::unexpected(invalid_sync("remote push URLs are not UTF-8"));
            }
            if (urls->stdout_bytes.empty()) {
                return std::unexpected(invalid_sync("remote has no push destination"));
            }
            // A push to the remote's name goes to every push URL, and the lease fails on a URL
            // that lacks the tag; so the deletion goes to each URL that has it.
            std::vector<std::string> holders;
            // All URLs are probed before the first deletion, so a malformed or unreachable one
            // ends the operation with no tag removed.
            for (const std::string_view url : text::split_lines(urls->stdout_bytes)) {
                if (url.empty() || text::trim_whitespace(url) != url) {
                    return std::unexpected(invalid_sync(
                        "remote push URL cannot be empty or contain surrounding whitespace"));
                }
                auto probe =
                    run_sync_command(operation_id, sync::SyncOperationKind::push,
                                     {"ls-remote", "--refs", "--", std::string(url), reference});
                if (!probe) {
                    return std::unexpected(std::move(probe.error()));
                }
                auto has = remote_has_reference(probe->stdout_bytes, reference);
                if (!has) {
                    return std::unexpected(std::move(has.error()));
                }
                if (*has) {
                    holders.emplace_back(url);
                }
            }
            if (holders.empty()) {
                auto deleted =
                    run_sync_command(operation_id, sync::SyncOperationKind::push,
                                     {"update-ref", "-d", reference, std::string(expected_oid)});
                if (!deleted) {
                    return std::unexpected(std::move(deleted.error()));
                }
            }
            // The deletions are not atomic across URLs. If the second of two fails, the first
            // stays deleted; a new attempt probes again and finds only the second.
            for (const std::string& url : holders) {
                // The empty source before the colon asks for deletion, and the lease lets it
                // through only while that URL's tag still holds expected_oid.
                auto deleted = run_sync_command(
                    operation_id, sync::SyncOperationKind::push,
                    {"push", "--progress",
                     "--force-with-lease=" + reference + ":" + std::string(expected_oid), "--", url,
                     ":" + reference});
                if (!deleted) {
                    return std::unexpected(std::move(deleted.error()));
                }
            }
            return {};
        };
        auto outcome = locked_run();
        // Settled while the write guard is still held; finish_sync_operation runs after the guard
        // is released.
        settle_sync_command(operation_id, outcome.has_value());
        if (outcome) {
            reset_cached_state();
        }
        return outcome;
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

}  // namespace corvane::core::repository
