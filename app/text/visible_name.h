#pragma once

#include <QString>

namespace corvane::text {

// A name shown in a title or a status text, with nothing in it that could hide or disguise part
// of it: line feed, carriage return and tab as "\n", "\r" and "\t", other C0 controls and DEL as
// "\xHH", and C1 controls, the bidirectional marks, embeddings, overrides and isolates, the line
// and paragraph separators and the invisible spaces as "\uHHHH" — the forms the core gives the
// paths it lists, which pass through unchanged.
QString visibleName(const QString& name);

// Text of several lines (a commit message) shown as visibleName shows a name, except that its
// line feeds and tabs stay as they are.
QString visibleLines(const QString& text);

// Text that git printed (its output, its errors, its prompts), which embeds URLs, references and
// paths of the repository and its remotes: shown as visibleLines shows a message, a line end that
// git wrote as "\r\n" laid out as one. What is copied or exported keeps the text as git wrote it.
QString visibleGitText(const QString& text);

}  // namespace corvane::text
