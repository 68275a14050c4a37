#include "store/repository_command_search.h"

#include <QChar>

#include <algorithm>

namespace corvane::store::RepositoryCommandSearch {

namespace {

// Folds into a buffer that keeps its capacity: the ranking folds every field of every command on
// each keystroke, and allocating each of them anew was a good part of its time.
void foldInto(const QString& text, FoldedText& folded) {
    folded.clear();
    // Nearly all commands (branch, tag and folder names) are plain ASCII, which decomposes to
    // itself and folds to lower case: that case skips the decomposition, which would cost the
    // typing a frame with a few thousand branches.
    const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar character) { return character.unicode() < 0x80; });
    if (ascii) {
        folded.resize(static_cast<std::size_t>(text.size()));
        std::transform(text.cbegin(), text.cend(), folded.begin(), [](QChar character) {
            const char16_t code = character.unicode();
            return static_cast<char32_t>(code >= u'A' && code <= u'Z' ? code + (u'a' - u'A')
                                                                      : code);
        });
        return;
    }
    // Compatibility decomposition folds width (full-width letters) and splits accents from
    // their letters; the accents are then dropped and the rest case-folded.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    folded.reserve(static_cast<std::size_t>(decomposed.size()));
    for (const char32_t character : decomposed.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
            continue;
        }
        folded.push_back(QChar::toCaseFolded(character));
    }
}

}  // namespace

FoldedText fold(const QString& text) {
    FoldedText folded;
    foldInto(text, folded);
    return folded;
}

namespace {

std::vector<FoldedText> words(const FoldedText& text) {
    std::vector<FoldedText> pieces;
    FoldedText current;
    for (const char32_t character : text) {
        if (QChar::isSpace(character)) {
            if (!current.empty()) {
                pieces.push_back(std::move(current));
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

std::optional<std::size_t> find(const FoldedText& field, const FoldedText& token) {
    const auto found = std::search(field.begin(), field.end(), token.begin(), token.end());
    if (found == field.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - field.begin());
}

// Whether the token begins one of the field's words. The token has no space, so a match at a
// word's start lies within that word; the field is scanned in place, since splitting every field
// of ten thousand commands into words on each keystroke is most of the ranking's time.
bool beginsAWord(const FoldedText& token, const FoldedText& field) {
    bool wordStart = true;
    for (std::size_t index = 0; index < field.size(); ++index) {
        if (QChar::isSpace(field[index])) {
            wordStart = true;
            continue;
        }
        const auto start = field.begin() + static_cast<std::ptrdiff_t>(index);
        if (wordStart && field.size() - index >= token.size() &&
            std::equal(token.begin(), token.end(), start)) {
            return true;
        }
        wordStart = false;
    }
    return false;
}

struct RankedCommand {
    const RepositoryCommand* command;
    std::int64_t score;
    std::size_t sourceIndex;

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

}  // namespace

bool wordHasPrefix(const FoldedText& token, const FoldedText& word) {
    return token.size() <= word.size() && std::equal(token.begin(), token.end(), word.begin());
}

std::optional<std::int64_t> subsequenceSpan(const FoldedText& token, const FoldedText& field) {
    if (token.empty()) {
        return std::nullopt;
    }
    std::size_t position = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t index = 0; index < token.size(); ++index) {
        const auto found = std::find(field.begin() + static_cast<std::ptrdiff_t>(position),
                                     field.end(), token[index]);
        if (found == field.end()) {
            return std::nullopt;
        }
        last = static_cast<std::size_t>(found - field.begin());
        if (index == 0) {
            first = last;
        }
        position = last + 1;
    }
    return static_cast<std::int64_t>(last - first);
}

std::optional<std::int64_t> fieldScore(const FoldedText& token, const FoldedText& field,
                                       bool isTitle) {
    const std::int64_t bonus = isTitle ? 200 : 0;
    if (field.empty()) {
        return std::nullopt;
    }
    if (field == token) {
        return bonus + 1000;
    }
    if (wordHasPrefix(token, field)) {
        const auto extra = static_cast<std::int64_t>(field.size() - token.size());
        return bonus + 800 - std::min<std::int64_t>(extra, 100);
    }
    if (beginsAWord(token, field)) {
        return bonus + 650;
    }
    if (const std::optional<std::size_t> offset = find(field, token)) {
        return bonus + 500 - static_cast<std::int64_t>(*offset);
    }
    if (const std::optional<std::int64_t> span = subsequenceSpan(token, field)) {
        return bonus + 200 - std::min<std::int64_t>(*span, 150);
    }
    return std::nullopt;
}

std::optional<std::int64_t> score(const RepositoryCommand& command,
                                  const std::vector<FoldedText>& tokens) {
    thread_local FoldedText title;
    thread_local FoldedText subtitle;
    thread_local std::vector<FoldedText> keywords;
    foldInto(command.title, title);
    foldInto(command.subtitle.value_or(QString()), subtitle);
    std::size_t keywordCount = 0;
    for (const QString& keyword : command.keywords) {
        if (!keyword.isEmpty()) {
            if (keywords.size() == keywordCount) {
                keywords.emplace_back();
            }
            foldInto(keyword, keywords[keywordCount++]);
        }
    }
    std::int64_t total = 0;
    for (const FoldedText& token : tokens) {
        std::optional<std::int64_t> best = fieldScore(token, title, true);
        const auto consider = [&](std::optional<std::int64_t> candidate) {
            if (candidate && (!best || *candidate > *best)) {
                best = candidate;
            }
        };
        consider(fieldScore(token, subtitle, false));
        for (std::size_t keyword = 0; keyword < keywordCount; ++keyword) {
            consider(fieldScore(token, keywords[keyword], false));
        }
        if (!best) {
            return std::nullopt;
        }
        total += *best;
    }
    return total + (command.availability.isEnabled() ? 5 : 0);
}

std::vector<RepositoryCommand> results(const std::vector<RepositoryCommand>& commands,
                                       const QString& query) {
    const std::vector<FoldedText> tokens = words(fold(query));
    if (tokens.empty()) {
        return commands;
    }
    std::vector<RankedCommand> ranked;
    for (std::size_t index = 0; index < commands.size(); ++index) {
        if (const std::optional<std::int64_t> scored = score(commands[index], tokens)) {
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
