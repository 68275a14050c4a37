/*
 * Ranks the palette's commands against a typed query. The query and the commands' texts pass
 * through the same folding; the query is then split at spaces into tokens, and each token takes
 * its best score over a command's fields. A command is left out as soon as one token matches none
 * of its fields, otherwise the token scores add up and the sort runs on the sum. FoldedCatalog
 * holds characters and offsets but no link to the commands, so a catalog has to be passed together
 * with the list it was folded from.
 */
#include "store/repository_command_search.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace corvane::store::RepositoryCommandSearch {

namespace {

// Appends the folded text to `folded`.
void foldOnto(const QString& text, std::vector<char32_t>& folded) {
    // Nearly all commands (branch, tag and folder names) are plain ASCII, which decomposes to
    // itself and folds to lower case: that case skips the decomposition.
    const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar character) { return character.unicode() < 0x80; });
    if (ascii) {
        std::transform(text.cbegin(), text.cend(), std::back_inserter(folded), [](QChar character) {
            const char16_t code = character.unicode();
            return static_cast<char32_t>(code >= u'A' && code <= u'Z' ? code + (u'a' - u'A')
                                                                      : code);
        });
        return;
    }
    // Compatibility decomposition folds width (full-width letters) and splits accents from
    // their letters; the accents are then dropped and the rest case-folded.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    // Going through UCS-4 joins surrogate pairs, so category and case are looked up for whole
    // characters. An "É" arrives here as E and a combining accent: the accent is skipped and E
    // folds to e.
    for (const char32_t character : decomposed.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
            continue;
        }
        folded.push_back(QChar::toCaseFolded(character));
    }
}

// The view borrows the text's buffer, so the text must outlive it unchanged.
std::u32string_view viewOf(const FoldedText& text) {
    return {text.data(), text.size()};
}

// Runs of spaces, and spaces at either end, give no empty pieces; a blank text gives an empty
// list, which results() takes as a query without words.
std::vector<FoldedText> words(const FoldedText& text) {
    std::vector<FoldedText> pieces;
    FoldedText current;
    for (const char32_t character : text) {
        if (QChar::isSpace(character)) {
            if (!current.empty()) {
                pieces.push_back(std::move(current));
                // A moved-from vector has no specified content, so it is emptied before the next
                // word is gathered.
                current.clear();
            }
        } else {
            current.push_back(character);
        }
    }
    if (!current.empty()) {
        pieces.push_back(std::move(current));
    }
    return pieces;
}

// Whether the token begins one of the field's words, looking from `from`, the first place of
// the token's first character. The token has no space, so a match at a word's start lies within
// that word; the field is searched in place rather than split.
bool beginsAWord(std::u32string_view token, std::u32string_view field, std::size_t from) {
    // Token "ma" in field "my main": the m at 0 starts a word but not the token, the search moves
    // on to the m at 3, which follows a space and matches.
    for (std::size_t start = from; start != std::u32string_view::npos;
         start = field.find(token.front(), start + 1)) {
        if ((start == 0 || QChar::isSpace(field[start - 1])) &&
            field.substr(start).starts_with(token)) {
            return true;
        }
    }
    return false;
}

// Points into the caller's list of commands, which must stay in place until the results are copied
// out.
struct RankedCommand {
    const RepositoryCommand* command;
    std::int64_t score;
    std::size_t sourceIndex;

    // The source index differs between any two commands of one ranking, so no two compare equal
    // and the unstable std::sort still gives a repeatable order.
    bool precedes(const RankedCommand& other) const {
        if (score != other.score) {
            return score > other.score;
        }
        if (command->category != other.command->category) {
            return command->category < other.command->category;
        }
        return sourceIndex < other.sourceIndex;
    }
};

// A command's score from its folded fields: the title first, then the subtitle and keywords.
template <typename Field>
std::optional<std::int64_t> scoreFields(std::size_t fieldCount, const Field& field, bool enabled,
                                        const std::vector<FoldedText>& tokens) {
    std::int64_t total = 0;
    for (const FoldedText& token : tokens) {
        const std::u32string_view wanted = viewOf(token);
        // Field 0 is read without looking at the count: FoldedCatalog stores a title and a
        // subtitle field for each command, even when they are empty.
        std::optional<std::int64_t> best = fieldScore(wanted, field(0), true);
        for (std::size_t index = 1; index < fieldCount; ++index) {
            const std::optional<std::int64_t> candidate = fieldScore(wanted, field(index), false);
            if (candidate && (!best || *candidate > *best)) {
                best = candidate;
            }
        }
        if (!best) {
            return std::nullopt;
        }
        total += *best;
    }
    // Between equally good matches the enabled command comes out ahead.
    return total + (enabled ? 5 : 0);
}

}  // namespace

FoldedText fold(const QString& text) {
    FoldedText folded;
    folded.reserve(static_cast<std::size_t>(text.size()));
    foldOnto(text, folded);
    return folded;
}

// Fields lie end to end in one buffer, found through two offset lists. A command with one keyword
// followed by one with none has 3 and 2 fields, so m_firstField becomes 0, 3, 5.
FoldedCatalog::FoldedCatalog(const std::vector<RepositoryCommand>& commands) {
    m_firstField.reserve(commands.size() + 1);
    for (const RepositoryCommand& command : commands) {
        m_firstField.push_back(static_cast<std::uint32_t>(m_fieldStart.size() - 1));
        append(command.title);
        // A missing subtitle still takes a field of zero length, which keeps keywords starting at
        // index 2; fieldScore gives an empty field no score.
        append(command.subtitle.value_or(QString()));
        for (const QString& keyword : command.keywords) {
            if (!keyword.isEmpty()) {
                append(keyword);
            }
        }
    }
    m_firstField.push_back(static_cast<std::uint32_t>(m_fieldStart.size() - 1));
}

// The end of this field is recorded as the start of the next, which is why m_fieldStart begins
// with a 0.
void FoldedCatalog::append(const QString& text) {
    foldOnto(text, m_characters);
    m_fieldStart.push_back(static_cast<std::uint32_t>(m_characters.size()));
}

// Neither index is checked; both must be below size() and fieldCount(). The view points into the
// catalog's own buffer and ends with it.
std::u32string_view FoldedCatalog::field(std::size_t command, std::size_t index) const {
    const std::size_t field = m_firstField[command] + index;
    return std::u32string_view(m_characters.data() + m_fieldStart[field],
                               m_fieldStart[field + 1] - m_fieldStart[field]);
}

bool wordHasPrefix(std::u32string_view token, std::u32string_view word) {
    return word.starts_with(token);
}

// Takes the leftmost place for each character in turn, which need not give the shortest span: "ab"
// in "axxab" matches at 0 and 4 and answers 4.
std::optional<std::int64_t> subsequenceSpan(std::u32string_view token, std::u32string_view field) {
    if (token.empty()) {
        return std::nullopt;
    }
    std::size_t position = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t index = 0; index < token.size(); ++index) {
        const std::size_t found = field.find(token[index], position);
        if (found == std::u32string_view::npos) {
            return std::nullopt;
        }
        last = found;
        if (index == 0) {
            first = last;
        }
        // Moving past the match makes a repeated character need its own place: "aa" is not found
        // in "a".
        position = last + 1;
    }
    return static_cast<std::int64_t>(last - first);
}

// The rules run from the strictest to the loosest and the first that holds decides. For token
// "main" against titles: "main" gives 1200, "maintain" 996 (four extra characters), "my main" 850,
// "domain" 698 (offset 2).
std::optional<std::int64_t> fieldScore(std::u32string_view token, std::u32string_view field,
                                       bool isTitle) {
    const std::int64_t bonus = isTitle ? 200 : 0;
    if (field.empty()) {
        return std::nullopt;
    }
    if (token.empty()) {
        // A prefix of every field.
        return bonus + 800 - std::min<std::int64_t>(static_cast<std::int64_t>(field.size()), 100);
    }
    // Every rule below needs the token's first character in the field: most fields of a long
    // catalog have none and are left at once, and the others are searched from its first place.
    const std::size_t first = field.find(token.front());
    if (first == std::u32string_view::npos) {
        return std::nullopt;
    }
    if (field == token) {
        return bonus + 1000;
    }
    if (first == 0 && wordHasPrefix(token, field)) {
        // The cap keeps a prefix match at 700 or more before the bonus, above the 650 of a later
        // word, however long the field is.
        const auto extra = static_cast<std::int64_t>(field.size() - token.size());
        return bonus + 800 - std::min<std::int64_t>(extra, 100);
    }
    if (beginsAWord(token, field, first)) {
        return bonus + 650;
    }
    if (const std::size_t offset = field.find(token, first); offset != std::u32string_view::npos) {
        return bonus + 500 - static_cast<std::int64_t>(offset);
    }
    // Cutting the field at the first match leaves the span as it was, since the span is a
    // distance. Its cap keeps the score at 50 or more.
    if (const std::optional<std::int64_t> span = subsequenceSpan(token, field.substr(first))) {
        return bonus + 200 - std::min<std::int64_t>(*span, 150);
    }
    return std::nullopt;
}

// The tokens must be folded already; here folding is applied to the command's texts alone.
std::optional<std::int64_t> score(const RepositoryCommand& command,
                                  const std::vector<FoldedText>& tokens) {
    const FoldedCatalog folded({command});
    return scoreFields(
        folded.fieldCount(0), [&](std::size_t index) { return folded.field(0, index); },
        command.availability.isEnabled(), tokens);
}

std::vector<RepositoryCommand> results(const std::vector<RepositoryCommand>& commands,
                                       const QString& query) {
    return results(commands, FoldedCatalog(commands), query);
}

std::vector<RepositoryCommand> results(const std::vector<RepositoryCommand>& commands,
                                       const FoldedCatalog& folded, const QString& query) {
    const std::vector<FoldedText> tokens = words(fold(query));
    if (tokens.empty()) {
        return commands;
    }
    // Just the counts are compared, so a catalog folded from other commands of the same number
    // goes unnoticed. The fresh catalog has the right count, so this call goes no deeper than
    // once.
    if (folded.size() != commands.size()) {
        return results(commands, FoldedCatalog(commands), query);
    }
    std::vector<RankedCommand> ranked;
    ranked.reserve(commands.size());
    for (std::size_t index = 0; index < commands.size(); ++index) {
        const std::optional<std::int64_t> scored = scoreFields(
            folded.fieldCount(index), [&](std::size_t field) { return folded.field(index, field); },
            commands[index].availability.isEnabled(), tokens);
        if (scored) {
            ranked.push_back({&commands[index], *scored, index});
        }
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const RankedCommand& a, const RankedCommand& b) { return a.precedes(b); });
    std::vector<RepositoryCommand> ordered;
    ordered.reserve(ranked.size());
    for (const RankedCommand& entry : ranked) {
        ordered.push_back(*entry.command);
    }
    return ordered;
}

}  // namespace corvane::store::RepositoryCommandSearch
