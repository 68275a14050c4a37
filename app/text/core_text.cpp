/*
 * Puts the core's English messages into the interface language by matching them backwards against
 * the catalog. shownText tries the message on each catalog key under the core prefix:
 * literalPieces cuts the English pattern at its placeholders, valuesIn recovers what stands
 * between the cuts, and the matching pattern with the most literal text wins. The recovered values
 * go through the same search before they enter the translated pattern. Nothing is cached, so each
 * search walks the whole catalog.
 */
#include "text/core_text.h"

#include <optional>
#include <string_view>
#include <vector>

#include "text/localized_text.h"
#include "text/text_format.h"
#include "text/text_key.h"

namespace corvane::text {
namespace {

constexpr std::string_view corePrefix = "core.";
constexpr std::string_view placeholder = "%@";
// A value is looked up again, as far as a text the core puts inside another goes.
constexpr int deepestValue = 2;

// Gives one piece more than there are placeholders, empty ones included: "%@ of %@" gives "", " of
// " and "". valuesIn counts its values by this. The pieces are views, so the pattern must outlive
// them.
std::vector<std::string_view> literalPieces(std::string_view pattern) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = pattern.find(placeholder); at != std::string_view::npos;
         at = pattern.find(placeholder)) {
        pieces.push_back(pattern.substr(0, at));
        pattern.remove_prefix(at + placeholder.size());
    }
    pieces.push_back(pattern);
    return pieces;
}

// The values of the message where the pattern has "%@" (each at least one character), or none
// when the message does not read as the pattern.
std::optional<std::vector<std::string_view>> valuesIn(const std::vector<std::string_view>& pieces,
                                                      std::string_view message) {
    if (pieces.size() == 1) {
        return message == pieces.front() ? std::optional(std::vector<std::string_view>{})
                                         : std::nullopt;
    }
    const std::string_view first = pieces.front();
    const std::string_view last = pieces.back();
    // The sum leaves one character for each value and keeps the first and last piece from
    // overlapping, so the length computed below cannot wrap around.
    if (message.size() < first.size() + last.size() + pieces.size() - 1 ||
        !message.starts_with(first) || !message.ends_with(last)) {
        return std::nullopt;
    }
    std::string_view rest =
        message.substr(first.size(), message.size() - first.size() - last.size());
    std::vector<std::string_view> values;
    for (std::size_t index = 1; index + 1 < pieces.size(); ++index) {
        // Searching from 1 keeps the value from being empty. The earliest match ends it: with " in
        // " between two values, "a in b in c" gives "a" and "b in c".
        const std::size_t at = rest.find(pieces[index], 1);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        values.push_back(rest.substr(0, at));
        rest.remove_prefix(at + pieces[index].size());
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    values.push_back(rest);
    return values;
}

QString shownText(std::string_view message, int depth) {
    const TextKey* best = nullptr;
    std::vector<std::string_view> bestValues;
    std::size_t bestLiterals = 0;
    for (const TextKey& entry : catalogEntries()) {
        if (!std::string_view(entry.key).starts_with(corePrefix)) {
            continue;
        }
        const std::string_view english(reinterpret_cast<const char*>(entry.english));
        const std::vector<std::string_view> pieces = literalPieces(english);
        std::size_t literals = 0;
        for (const std::string_view piece : pieces) {
            literals += piece.size();
        }
        // On a tie the earlier catalog entry stays.
        if (best != nullptr && literals <= bestLiterals) {
            continue;
        }
        if (std::optional<std::vector<std::string_view>> values = valuesIn(pieces, message)) {
            best = &entry;
            bestValues = std::move(*values);
            bestLiterals = literals;
        }
    }
    if (best == nullptr) {
        return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    }
    std::vector<TextArgument> arguments;
    for (const std::string_view value : bestValues) {
        // The message has depth 0, so values are looked up at depths 1 and 2; those inside a depth
        // 2 text stay as written.
        arguments.emplace_back(
            depth < deepestValue
                ? shownText(value, depth + 1)
                : QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
    return formatText(LocalizedText::lookup(*best), arguments);
}

}  // namespace

QString coreTextForUser(const std::string& message) {
    return shownText(message, 0);
}

}  // namespace corvane::text
