/*
 * Builds a list of commands, each with title, image, keywords, availability and action, from one
 * context that describes the library, the current repository, its references and the state of the
 * selection. Each group has its own builder, and commands() joins the groups in a fixed order. The
 * builders only read the context: Rules turns its flags into an enabled state or a disabled state
 * with a reason, and the action records what to run without running it. Titles and subtitles made
 * from names or paths go through visibleName, while ids and actions keep the unaltered text.
 * commandsFor() runs the same builders on a narrowed copy of the context, so both routes give the
 * same ids.
 */
#include "store/repository_command_catalog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <iterator>

#include "store/repository_path.h"
#include "text/catalog_keys.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "text/visible_name.h"

namespace corvane::store {

using text::LocalizedText;
using Kind = RepositoryCommandAction::Kind;

namespace {

// Bytes that aren't valid UTF-8 become replacement characters, so the result can't always be
// turned back into the same bytes. That is why worktree paths also travel as raw bytes.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives the last name in a path even when the path ends in slashes: "/src/app//" is trimmed to
// "/src/app" and gives "app". QFileInfo alone would give an empty name for a path with a trailing
// slash.
QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    // Stops at one character so that the root "/" is not trimmed away. Its fileName() is empty, so
    // the return below falls back to "/" itself.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    return QFileInfo(trimmed).fileName().isEmpty() ? trimmed : QFileInfo(trimmed).fileName();
}

// A title that names a branch, tag, stash or worktree.
QString formatted(text::TextId id, const QString& name) {
    return text::formatText(LocalizedText::lookup(id), {text::visibleName(name)});
}

// Sets the kind alone and leaves every other field at its default. Callers that need a path, name,
// section or pinned flag must fill it in before passing the action to command().
RepositoryCommandAction action(Kind kind) {
    RepositoryCommandAction made;
    made.kind = kind;
    return made;
}

// The subtitle comes last here so that it can be left out, but it is the third field of
// RepositoryCommand. The initializer below works by position, so a change in that struct's field
// order must be repeated here.
RepositoryCommand command(QString id, QString title, QString image,
                          RepositoryCommandCategory category, QStringList keywords,
                          RepositoryCommandAvailability availability, RepositoryCommandAction act,
                          std::optional<QString> subtitle = {}) {
    return RepositoryCommand{std::move(id),           std::move(title), std::move(subtitle),
                             std::move(image),        category,         std::move(keywords),
                             std::move(availability), std::move(act)};
}

}  // namespace

QString repositoryCommandCategoryTitle(RepositoryCommandCategory category) {
    // Has no default case, so a compiler can warn when a new category gets no title. The empty
    // string after the switch is reached only by a value that matches no case.
    switch (category) {
        case RepositoryCommandCategory::navigation:
            return LocalizedText::commandPaletteCategoryNavigation();
        case RepositoryCommandCategory::repository:
            return LocalizedText::sidebarRepository();
        case RepositoryCommandCategory::branches:
            return LocalizedText::branchLocal();
        case RepositoryCommandCategory::tags:
            return LocalizedText::tagTitle();
        case RepositoryCommandCategory::stashes:
            return LocalizedText::stashTitle();
        case RepositoryCommandCategory::worktrees:
            return LocalizedText::worktreeTitle();
        case RepositoryCommandCategory::maintenance:
            return LocalizedText::commandPaletteCategoryMaintenance();
    }
    return {};
}

namespace {

// Decides in one place whether a command is enabled and which reason it shows when it isn't. Where
// several conditions fail, the first one checked supplies the reason, so the order of the checks
// is visible to the user.
struct Rules {
    // A reference, not a copy: a Rules object must not outlive the context it was made from. The
    // builders keep it as a local variable for that reason.
    const RepositoryCommandCatalogContext& context;

    // Asks only for a usable Git, not for an open repository, so it suits commands that work
    // before a repository is open, such as open, clone and initialize.
    RepositoryCommandAvailability git() const {
        return context.canUseGit ? RepositoryCommandAvailability::enabled()
                                 : RepositoryCommandAvailability::disabled(
                                       LocalizedText::commandPaletteDisabledGitUnavailable());
    }
    // Ignores isMutating, so commands under this rule stay enabled while an operation runs. It is
    // used for commands that show or open something.
    RepositoryCommandAvailability repository() const {
        return context.currentRepositoryPath
                   ? RepositoryCommandAvailability::enabled()
                   : RepositoryCommandAvailability::disabled(
                         LocalizedText::commandPaletteDisabledRepositoryRequired());
    }
    // Needs an open repository and no running operation. The repository is checked first: with no
    // repository and isMutating set, the reason given is the missing repository, not the
    // operation.
    RepositoryCommandAvailability idle() const {
        if (!context.currentRepositoryPath) {
            return repository();
        }
        return mutationOnly();
    }
    // Adds a condition of the caller's to idle(). The flag is looked at only once idle() passes,
    // so with an operation running and flag false the reason is still the operation.
    RepositoryCommandAvailability inContext(bool flag) const {
        RepositoryCommandAvailability availability = idle();
        if (availability.isEnabled() && !flag) {
            return RepositoryCommandAvailability::disabled(
                LocalizedText::commandPaletteDisabledUnavailableInContext());
        }
        return availability;
    }
    // Blocks during an operation but does not ask for a repository, which lets a command such as
    // choosing the Git executable work with nothing open.
    RepositoryCommandAvailability mutationOnly() const {
        return context.isMutating ? RepositoryCommandAvailability::disabled(
                                        LocalizedText::commandPaletteDisabledOperationInProgress())
                                  : RepositoryCommandAvailability::enabled();
    }
};

// Returns the first entry whose path is exactly equal to the one given, with no normalizing, so
// both must be in the same form. A value that isn't an object turns into an empty object, whose
// path reads as an empty string.
std::optional<QJsonObject> libraryEntry(const RepositoryLibrary& library, const QString& path) {
    for (const QJsonValue& value : library.entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("path")).toString() == path) {
            return entry;
        }
    }
    return std::nullopt;
}

// Finds the name of the workspace an entry belongs to. An entry without a string id, or with an id
// that no workspace has, gives nullopt, while a workspace found without a name gives an empty
// string.
std::optional<QString> workspaceName(const RepositoryLibrary& library, const QJsonObject& entry) {
    const QJsonValue id = entry.value(QStringLiteral("workspaceID"));
    if (!id.isString()) {
        return std::nullopt;
    }
    for (const QJsonValue& value : library.workspaces) {
        const QJsonObject workspace = value.toObject();
        // Compares JSON values, so the type counts as well as the content: the string id "3" does
        // not match a workspace whose id is the number 3.
        if (workspace.value(QStringLiteral("id")) == id) {
            return workspace.value(QStringLiteral("name")).toString();
        }
    }
    return std::nullopt;
}

// The order a file manager lists names in: digit runs by their value ("b9" before "b10"), the
// rest by the locale without regard to case.
int finderOrder(const QString& a, const QString& b) {
    // Keeps the last digit, so "000" becomes "0" and not an empty run, and "007" becomes "7".
    const auto withoutLeadingZeros = [](QStringView digits) {
        while (digits.size() > 1 && digits.front() == u'0') {
            digits = digits.mid(1);
        }
        return digits;
    };
    qsizetype i = 0;
    qsizetype j = 0;
    // Walks both names run by run, where a run is a longest stretch of only digits or only other
    // characters. The first pair of runs that differs decides. For "file007" and "file12" the
    // "file" runs are equal, then "7" has fewer digits than "12", so "file007" comes first.
    while (i < a.size() && j < b.size()) {
        const bool digitA = a.at(i).isDigit();
        const bool digitB = b.at(j).isDigit();
        qsizetype endA = i;
        // The character at i always meets this condition, so each run has at least one character
        // and the outer loop is sure to advance.
        while (endA < a.size() && a.at(endA).isDigit() == digitA) {
            ++endA;
        }
        qsizetype endB = j;
        while (endB < b.size() && b.at(endB).isDigit() == digitB) {
            ++endB;
        }
        const QStringView runA = QStringView(a).mid(i, endA - i);
        const QStringView runB = QStringView(b).mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            const QStringView valueA = withoutLeadingZeros(runA);
            const QStringView valueB = withoutLeadingZeros(runB);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare digit by digit. Nothing is converted to an integer, so a digit run of
            // any length can't overflow.
            order = valueA.size() != valueB.size() ? (valueA.size() < valueB.size() ? -1 : 1)
                                                   : valueA.compare(valueB);
        } else {
            // Also handles a digit run against a text run, which are compared as plain text.
            order = QString::localeAwareCompare(runA.toString().toCaseFolded(),
                                                runB.toString().toCaseFolded());
        }
        if (order != 0) {
            return order;
        }
        i = endA;
        j = endB;
    }
    // Here at least one name is used up and all compared runs were equal. The name with characters
    // left comes later, so "app" precedes "app2". If both are used up, the plain comparison
    // separates names that differ only in case or leading zeros, such as "a01" and "a1", and
    // returns 0 only for identical strings.
    const qsizetype restA = a.size() - i;
    const qsizetype restB = b.size() - j;
    return restA != restB ? (restA < restB ? -1 : 1) : a.compare(b);
}

// A missing flag, or one that isn't a boolean, counts as not pinned.
bool isPinnedCommand(const QJsonObject& entry) {
    return entry.value(QStringLiteral("isPinned")).toBool(false);
}

// A missing or malformed date becomes nullopt rather than an invalid QDateTime, so the sort can
// treat it as never opened.
std::optional<QDateTime> lastOpened(const QJsonObject& entry) {
    const QDateTime date = QDateTime::fromString(
        entry.value(QStringLiteral("lastOpenedAt")).toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

}  // namespace

// The order of the groups here is the order of the result. A command added to a builder shows up
// in both commands() and commandsFor() without further work.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::commands() const {
    std::vector<RepositoryCommand> all;
    // The elements of a braced list are const, so the loop takes each group by value. Moving from
    // that copy is allowed, where moving from a const reference would copy every command again.
    for (std::vector<RepositoryCommand> group :
         {libraryCommands(), navigationCommands(), repositoryCommands(), contextCommands(),
          branchCommands(), tagCommands(), stashCommands(), worktreeCommands(),
          maintenanceCommands()}) {
        std::move(group.begin(), group.end(), std::back_inserter(all));
    }
    return all;
}

namespace {

// Builds a new list from the elements that pass and leaves the given one as it was. The order is
// kept.
template <class T, class Keep>
SharedList<T> kept(const SharedList<T>& list, Keep keep) {
    std::vector<T> values;
    std::copy_if(list.begin(), list.end(), std::back_inserter(values), keep);
    return values;
}

}  // namespace

// Rebuilds commands after dropping the references that can't belong to the id, which avoids making
// a command for every branch, tag, stash and worktree. The fixed commands and the recent
// repositories are still all in the result, so it has to be searched for the id. The context is
// taken by value, so the narrowing doesn't reach the caller's object.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::commandsFor(
    RepositoryCommandCatalogContext context, const QString& id) {
    // A reference's command id ends with its full name, object id or encoded path.
    const auto named = [&id](const std::string& value) { return id.endsWith(fromUtf8(value)); };
    // For the id "branch.switch.refs/heads/main" the branch with full name "refs/heads/main" stays
    // and "refs/heads/dev" goes. The suffix test is a coarse filter: a value that happens to end
    // the id of another kind of command is kept too, which adds a command but loses none.
    context.localBranches = kept(context.localBranches, [&](const bindings::BranchInfo& branch) {
        return named(branch.fullName);
    });
    context.tags =
        kept(context.tags, [&](const bindings::TagInfo& tag) { return named(tag.fullName); });
    // Stashes are matched by object id because stashCommands() ends their ids with it. A change of
    // the id there needs the same change here, or the wanted stash would be dropped.
    std::erase_if(context.stashes,
                  [&](const bindings::StashEntry& stash) { return !named(stash.oid); });
    std::erase_if(context.worktrees, [&](const bindings::WorktreeInfo& worktree) {
        // Encodes the raw bytes exactly as worktreeCommands() does for the id. The two must stay
        // alike for a worktree to be found again.
        const QByteArray path(reinterpret_cast<const char*>(worktree.path.data()),
                              static_cast<qsizetype>(worktree.path.size()));
        return !id.endsWith(QString::fromLatin1(path.toBase64()));
    });
    return context.commands();
}

// Lists the commands that make sense without an open repository, then the recent repositories, and
// last the pin command, which exists only while a repository is open.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::libraryCommands() const {
    const Rules rules{*this};
    const RepositoryCommandCategory repository = RepositoryCommandCategory::repository;
    std::vector<RepositoryCommand> list{
        command(QStringLiteral("repository.open"), LocalizedText::actionOpenRepositoryEllipsis(),
                QStringLiteral("folder"), repository,
                {QStringLiteral("open"), QStringLiteral("repository"), QStringLiteral("repo"),
                 QStringLiteral("folder")},
                rules.git(), action(Kind::openRepository)),
        command(QStringLiteral("repository.clone"), LocalizedText::repositoryCloneEllipsis(),
                QStringLiteral("square.and.arrow.down"), repository,
                {QStringLiteral("clone"), QStringLiteral("repository"), QStringLiteral("repo"),
                 QStringLiteral("remote")},
                rules.git(), action(Kind::cloneRepository)),
        command(QStringLiteral("repository.initialize"),
                LocalizedText::repositoryInitializeEllipsis(),
                QStringLiteral("plus.rectangle.on.folder"), repository,
                {QStringLiteral("init"), QStringLiteral("initialize"), QStringLiteral("new"),
                 QStringLiteral("repository"), QStringLiteral("repo")},
                rules.git(), action(Kind::initializeRepository)),
        command(QStringLiteral("repository.quick-switch"), LocalizedText::libraryQuickSwitch(),
                QStringLiteral("square.grid.2x2"), repository,
                {QStringLiteral("workspace"), QStringLiteral("switch"),
                 QStringLiteral("repository"), QStringLiteral("pin")},
                RepositoryCommandAvailability::enabled(), action(Kind::repositoryQuickSwitch)),
    };
    // Takes the recent commands from their own builder, which also puts them in order, so they
    // stand between the fixed commands and the pin command.
    std::vector<RepositoryCommand> recent = recentRepositoryCommands();
    std::move(recent.begin(), recent.end(), std::back_inserter(list));
    if (currentRepositoryPath) {
        const std::optional<QJsonObject> entry =
            libraryEntry(repositoryLibrary, currentRepositoryPath->text());
        // A repository that isn't in the library counts as unpinned, so its command offers to pin
        // it.
        const bool pinned = entry && isPinnedCommand(*entry);
        RepositoryCommandAction pin = action(Kind::setRepositoryPinned);
        pin.path = currentRepositoryPath->text();
        // Holds the state to reach, not the present one: for a pinned repository the title says
        // unpin and this is false. The id is the same in both states.
        pin.pinned = !pinned;
        list.push_back(
            command(QStringLiteral("repository.pin"),
                    pinned ? LocalizedText::libraryUnpin() : LocalizedText::libraryPin(),
                    QStringLiteral("pin"), repository,
                    {QStringLiteral("pin"), QStringLiteral("unpin"), QStringLiteral("workspace"),
                     QStringLiteral("favorite")},
                    RepositoryCommandAvailability::enabled(), pin,
                    text::visibleName(lastPathComponent(currentRepositoryPath->text()))));
    }
    return list;
}

// Makes one command per library entry, sorted, followed by the recent paths the library doesn't
// hold. The entries are read twice: once for the sort keys and once, through an index by path, for
// the details of each command.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::recentRepositoryCommands() const {
    // Each entry's keys are read once: parsing its date at every comparison of the sort cost
    // the palette's opening more than the rest of the library's commands.
    struct Keyed {
        bool pinned = false;
        // Is nullopt when the entry has no readable date.
        std::optional<QDateTime> opened;
        QString path;
    };
    std::vector<Keyed> entries;
    entries.reserve(static_cast<std::size_t>(repositoryLibrary.entries.size()));
    for (const QJsonValue& value : repositoryLibrary.entries) {
        const QJsonObject entry = value.toObject();
        entries.push_back({isPinnedCommand(entry), lastOpened(entry),
                           entry.value(QStringLiteral("path")).toString()});
    }
    // Pinned entries come first, then the most recently opened, then paths in finderOrder(). A
    // pinned entry from last year therefore precedes an unpinned one from today. Entries equal in
    // all three keep their library order because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [](const Keyed& a, const Keyed& b) {
        if (a.pinned != b.pinned) {
            return a.pinned;
        }
        if (a.opened != b.opened) {
            // The operands are swapped to put the newest first. An empty optional is less than any
            // date, so entries without a date follow those with one inside the same pinned group.
            return b.opened < a.opened;
        }
        return finderOrder(a.path, b.path) < 0;
    });
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(entries.size()) + recentRepositoryPaths.size());
    for (Keyed& entry : entries) {
        paths.append(std::move(entry.path));
    }
    // Marks the end of the library's part before paths grows. The search below covers only that
    // part, so it isn't slowed by the recent paths already appended, and those keep the order they
    // were given in.
    const qsizetype libraryCount = paths.size();
    for (const QString& path : recentRepositoryPaths) {
        if (std::find(paths.cbegin(), paths.cbegin() + libraryCount, path) ==
            paths.cbegin() + libraryCount) {
            paths.append(path);
        }
    }
    // The first entry of each path, found once: a library of many entries made this quadratic.
    QHash<QString, qsizetype> entryOfPath;
    // Runs backwards because insert() replaces an existing value: for a path at positions 2 and 5,
    // 5 is stored first and 2 then takes its place. This gives the first entry, the same one
    // libraryEntry() would choose.
    for (qsizetype index = repositoryLibrary.entries.size() - 1; index >= 0; --index) {
        entryOfPath.insert(
            repositoryLibrary.entries.at(index).toObject().value(QStringLiteral("path")).toString(),
            index);
    }
    std::vector<RepositoryCommand> list;
    for (const QString& path : paths) {
        const auto found = entryOfPath.constFind(path);
        // Paths that come only from the recent list have no entry here, so they get no workspace
        // and count as unpinned.
        const std::optional<QJsonObject> entry =
            found == entryOfPath.cend()
                ? std::nullopt
                : std::optional(repositoryLibrary.entries.at(*found).toObject());
        const std::optional<QString> workspace =
            entry ? workspaceName(repositoryLibrary, *entry) : std::nullopt;
        const bool pinned = entry && isPinnedCommand(*entry);
        RepositoryCommandAvailability availability = RepositoryCommandAvailability::enabled();
        // A missing Git is checked before the current repository, so without Git every recent
        // command shows the same reason.
        if (!canUseGit) {
            availability = RepositoryCommandAvailability::disabled(
                LocalizedText::commandPaletteDisabledGitUnavailable());
        } else if (currentRepositoryPath && path == currentRepositoryPath->text()) {
            // The library and the recent list hold their paths in the canonical form.
            availability = RepositoryCommandAvailability::disabled(
                LocalizedText::commandPaletteDisabledCurrentRepository());
        }
        RepositoryCommandAction open = action(Kind::openRecent);
        open.path = path;
        // The id and the action use the full path, while the title shows only its last name. Two
        // repositories both called "app" are told apart by the subtitle, which for a workspace
        // "Work" reads "Work · /src/app". The keywords for workspace and pin are empty strings
        // when they don't apply.
        list.push_back(command(
            QStringLiteral("recent.") + path,
            LocalizedText::commandPaletteOpenRepository(text::visibleName(lastPathComponent(path))),
            pinned ? QStringLiteral("pin.fill") : QStringLiteral("clock.arrow.circlepath"),
            RepositoryCommandCategory::repository,
            {QStringLiteral("open"), QStringLiteral("recent"), QStringLiteral("repository"),
             QStringLiteral("repo"), path, workspace.value_or(QString()),
             pinned ? QStringLiteral("pinned") : QString()},
            availability, open,
            text::visibleName(workspace ? *workspace + QStringLiteral(" \u00b7 ") + path : path)));
    }
    return list;
}

// Collects the sections as rows and then turns every row into a command in one loop, so all of
// them share one rule and one subtitle. They need an open repository but stay enabled during an
// operation.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::navigationCommands() const {
    struct Row {
        const char* suffix;
        QString title;
        const char* image;
        WorkspaceSection section;
        QStringList keywords;
    };
    std::vector<Row> rows{
        {"file-status",
         LocalizedText::sidebarFileStatus(),
         "doc.text.magnifyingglass",
         WorkspaceSection::fileStatus,
         {QStringLiteral("workspace"), QStringLiteral("changes"), QStringLiteral("stage"),
          QStringLiteral("commit")}},
    };
    // Added at this point, and not after the other rows, so that conflicts come directly after the
    // file status. Without conflicts the row is left out rather than disabled.
    if (hasOperationConflicts) {
        rows.push_back(
            {"conflicts",
             LocalizedText::conflictTitle(),
             "exclamationmark.triangle",
             WorkspaceSection::conflicts,
             {QStringLiteral("conflict"), QStringLiteral("merge"), QStringLiteral("rebase")}});
    }
    rows.push_back({"history",
                    LocalizedText::sidebarHistory(),
                    "clock.arrow.circlepath",
                    WorkspaceSection::history,
                    {QStringLiteral("log"), QStringLiteral("commits"), QStringLiteral("graph")}});
    rows.push_back({"remotes",
                    LocalizedText::remoteTitle(),
                    "network",
                    WorkspaceSection::remotes,
                    {QStringLiteral("remote"), QStringLiteral("origin"), QStringLiteral("url")}});
    rows.push_back({"tags",
                    LocalizedText::tagTitle(),
                    "tag",
                    WorkspaceSection::tags,
                    {QStringLiteral("tag"), QStringLiteral("release")}});
    rows.push_back({"stashes",
                    LocalizedText::stashTitle(),
                    "archivebox",
                    WorkspaceSection::stashes,
                    {QStringLiteral("stash"), QStringLiteral("shelve")}});
    rows.push_back({"worktrees",
                    LocalizedText::worktreeTitle(),
                    "folder.badge.gearshape",
                    WorkspaceSection::worktrees,
                    {QStringLiteral("worktree"), QStringLiteral("working tree")}});
    rows.push_back({"submodules",
                    LocalizedText::submoduleTitle(),
                    "square.stack.3d.down.right",
                    WorkspaceSection::submodules,
                    {QStringLiteral("submodule")}});
    rows.push_back({"lfs",
                    LocalizedText::lfsTitle(),
                    "externaldrive",
                    WorkspaceSection::lfs,
                    {QStringLiteral("lfs"), QStringLiteral("large file storage")}});
    rows.push_back({"reflog",
                    LocalizedText::reflogTitle(),
                    "arrow.uturn.backward.circle",
                    WorkspaceSection::reflog,
                    {QStringLiteral("reflog"), QStringLiteral("undo"), QStringLiteral("redo"),
                     QStringLiteral("lost commit")}});
    const Rules rules{*this};
    std::vector<RepositoryCommand> list;
    for (const Row& row : rows) {
        RepositoryCommandAction select = action(Kind::selectWorkspace);
        select.section = row.section;
        // The suffix becomes part of the command id, so renaming one changes the id that
        // commandsFor() callers must pass.
        list.push_back(command(QStringLiteral("navigation.") + QLatin1String(row.suffix), row.title,
                               QLatin1String(row.image), RepositoryCommandCategory::navigation,
                               row.keywords, rules.repository(), select,
                               LocalizedText::commandPaletteCategoryNavigation()));
    }
    return list;
}

// Commands that act on the repository use idle() and are blocked while another operation runs.
// Finding a file, the command log, revealing and the terminal need only an open repository.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::repositoryCommands() const {
    const Rules rules{*this};
    const RepositoryCommandCategory repository = RepositoryCommandCategory::repository;
    return {
        command(QStringLiteral("repository.find-file"), LocalizedText::fileFinderTitle(),
                QStringLiteral("doc.text.magnifyingglass"), RepositoryCommandCategory::navigation,
                {QStringLiteral("file"), QStringLiteral("find"), QStringLiteral("search"),
                 QStringLiteral("path"), QStringLiteral("blame"), QStringLiteral("history")},
                rules.repository(), action(Kind::findRepositoryFile)),
        command(QStringLiteral("repository.refresh"), LocalizedText::actionRefresh(),
                QStringLiteral("arrow.clockwise"), repository,
                {QStringLiteral("reload"), QStringLiteral("rescan"), QStringLiteral("status")},
                rules.idle(), action(Kind::refresh)),
        command(QStringLiteral("repository.fetch"), LocalizedText::actionFetch(),
                QStringLiteral("arrow.down.circle"), repository,
                {QStringLiteral("remote"), QStringLiteral("download")}, rules.idle(),
                action(Kind::fetch)),
        command(QStringLiteral("repository.pull"), LocalizedText::actionPull(),
                QStringLiteral("arrow.down.to.line"), repository,
                {QStringLiteral("remote"), QStringLiteral("merge"), QStringLiteral("rebase"),
                 QStringLiteral("download")},
                rules.idle(), action(Kind::pull)),
        command(QStringLiteral("repository.push"), LocalizedText::actionPush(),
                QStringLiteral("arrow.up.to.line"), repository,
                {QStringLiteral("remote"), QStringLiteral("upload")}, rules.idle(),
                action(Kind::push)),
        command(QStringLiteral("repository.create-branch"), LocalizedText::branchCreate(),
                QStringLiteral("arrow.triangle.branch"), repository,
                {QStringLiteral("new"), QStringLiteral("branch"), QStringLiteral("checkout")},
                rules.idle(), action(Kind::createBranch)),
        command(QStringLiteral("repository.create-stash"), LocalizedText::stashCreate(),
                QStringLiteral("archivebox"), repository,
                {QStringLiteral("stash"), QStringLiteral("shelve"), QStringLiteral("changes")},
                rules.idle(), action(Kind::createStash)),
        command(QStringLiteral("repository.create-tag"), LocalizedText::tagCreate(),
                QStringLiteral("tag"), repository,
                {QStringLiteral("tag"), QStringLiteral("release")}, rules.idle(),
                action(Kind::createTag)),
        command(QStringLiteral("repository.command-log"), LocalizedText::commandLogTitle(),
                QStringLiteral("terminal"), repository,
                {QStringLiteral("command"), QStringLiteral("log"), QStringLiteral("output"),
                 QStringLiteral("git")},
                rules.repository(), action(Kind::showCommandLog)),
        command(QStringLiteral("repository.reveal"), LocalizedText::actionOpenInFinder(),
                QStringLiteral("folder"), repository,
                {QStringLiteral("finder"), QStringLiteral("reveal"), QStringLiteral("folder")},
                rules.repository(), action(Kind::revealRepository)),
        command(
            QStringLiteral("repository.terminal"), LocalizedText::actionOpenInTerminal(),
            QStringLiteral("terminal"), repository,
            {QStringLiteral("terminal"), QStringLiteral("shell"), QStringLiteral("command line")},
            rules.repository(), action(Kind::openTerminal)),
    };
}

// Lists commands that depend on what is selected. An absent title or hidden hunk navigation
// removes a command altogether, while a false flag leaves it in the list, disabled with a reason.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::contextCommands() const {
    const Rules rules{*this};
    const QString subtitle = LocalizedText::sidebarFileStatus();
    std::vector<RepositoryCommand> list;
    // The title comes from the context, since the same command can stand for different actions on
    // the selection. Its id stays the same whatever the title says.
    if (primarySelectionActionTitle) {
        list.push_back(command(
            QStringLiteral("context.primary-selection-action"), *primarySelectionActionTitle,
            QStringLiteral("plusminus"), RepositoryCommandCategory::repository,
            {QStringLiteral("stage"), QStringLiteral("unstage"), QStringLiteral("selection"),
             QStringLiteral("hunk"), QStringLiteral("file")},
            rules.inContext(canPerformPrimarySelectionAction),
            action(Kind::performPrimarySelectionAction), subtitle));
    }
    // Both directions appear together, but each has its own flag: with canSelectPreviousHunk false
    // and canSelectNextHunk true, only the next command can be enabled.
    if (showsHunkNavigation) {
        list.push_back(command(
            QStringLiteral("context.previous-hunk"), LocalizedText::actionPreviousHunk(),
            QStringLiteral("chevron.up"), RepositoryCommandCategory::navigation,
            {QStringLiteral("previous"), QStringLiteral("hunk"), QStringLiteral("change"),
             QStringLiteral("diff")},
            rules.inContext(canSelectPreviousHunk), action(Kind::selectPreviousHunk), subtitle));
        list.push_back(
            command(QStringLiteral("context.next-hunk"), LocalizedText::actionNextHunk(),
                    QStringLiteral("chevron.down"), RepositoryCommandCategory::navigation,
                    {QStringLiteral("next"), QStringLiteral("hunk"), QStringLiteral("change"),
                     QStringLiteral("diff")},
                    rules.inContext(canSelectNextHunk), action(Kind::selectNextHunk), subtitle));
    }
    // Always listed, unlike the commands above, so that when committing isn't possible the entry
    // can show why.
    list.push_back(
        command(QStringLiteral("context.commit"), LocalizedText::actionCommit(),
                QStringLiteral("checkmark.circle"), RepositoryCommandCategory::repository,
                {QStringLiteral("commit"), QStringLiteral("save"), QStringLiteral("changes")},
                rules.inContext(canCommit), action(Kind::commit), subtitle));
    return list;
}

// Makes one switch command per local branch. The id is built from the full name, which
// commandsFor() matches on, while the action carries the display name.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::branchCommands() const {
    const Rules rules{*this};
    std::vector<RepositoryCommand> list;
    for (const bindings::BranchInfo& branch : localBranches) {
        RepositoryCommandAction switching = action(Kind::switchBranch);
        switching.name = fromUtf8(branch.displayName);
        list.push_back(command(
            QStringLiteral("branch.switch.") + fromUtf8(branch.fullName),
            formatted(text::TextId::commandPaletteSwitchBranch, fromUtf8(branch.displayName)),
            branch.isHead ? QStringLiteral("checkmark.circle.fill")
                          : QStringLiteral("arrow.triangle.branch"),
            RepositoryCommandCategory::branches,
            {QStringLiteral("branch"), QStringLiteral("checkout"), QStringLiteral("switch"),
             fromUtf8(branch.fullName), fromUtf8(branch.displayName)},
            branch.isHead ? RepositoryCommandAvailability::disabled(
                                LocalizedText::commandPaletteDisabledCurrentBranch())
                          : rules.idle(),
            switching,
            branch.upstreamDisplayName ? text::visibleName(fromUtf8(*branch.upstreamDisplayName))
                                       : LocalizedText::branchLocal()));
    }
    return list;
}

// Showing a tag changes nothing, so these commands need only an open repository and stay enabled
// during an operation.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::tagCommands() const {
    const Rules rules{*this};
    std::vector<RepositoryCommand> list;
    for (const bindings::TagInfo& tag : tags) {
        RepositoryCommandAction show = action(Kind::showTag);
        show.name = fromUtf8(tag.displayName);
        list.push_back(
            command(QStringLiteral("tag.show.") + fromUtf8(tag.fullName),
                    formatted(text::TextId::commandPaletteShowTag, fromUtf8(tag.displayName)),
                    QStringLiteral("tag"), RepositoryCommandCategory::tags,
                    {QStringLiteral("tag"), QStringLiteral("release"), fromUtf8(tag.fullName),
                     fromUtf8(tag.targetOid)},
                    rules.repository(), show,
                    tag.message.empty() ? fromUtf8(tag.targetOid)
                                        : text::visibleName(fromUtf8(tag.message))));
    }
    return list;
}

std::vector<RepositoryCommand> RepositoryCommandCatalogContext::stashCommands() const {
    const Rules rules{*this};
    std::vector<RepositoryCommand> list;
    for (const bindings::StashEntry& stash : stashes) {
        RepositoryCommandAction show = action(Kind::showStash);
        show.name = fromUtf8(stash.reference);
        list.push_back(
            command(QStringLiteral("stash.show.") + fromUtf8(stash.oid),
                    formatted(text::TextId::commandPaletteShowStash, fromUtf8(stash.reference)),
                    QStringLiteral("archivebox"), RepositoryCommandCategory::stashes,
                    {QStringLiteral("stash"), fromUtf8(stash.reference), fromUtf8(stash.branch),
                     fromUtf8(stash.message)},
                    isMutating ? rules.mutationOnly() : rules.repository(), show,
                    text::visibleName(fromUtf8(stash.message))));
    }
    return list;
}

std::vector<RepositoryCommand> RepositoryCommandCatalogContext::worktreeCommands() const {
    const Rules rules{*this};
    std::vector<RepositoryCommand> list;
    for (const bindings::WorktreeInfo& worktree : worktrees) {
        RepositoryCommandAction open = action(Kind::openWorktree);
        // The action gets the path as raw bytes, because a file name need not be valid UTF-8 and
        // displayPath may then not lead back to the directory.
        open.pathBytes = worktree.path;
        const QByteArray pathBytes(reinterpret_cast<const char*>(worktree.path.data()),
                                   static_cast<qsizetype>(worktree.path.size()));
        const QString displayPath = fromUtf8(worktree.displayPath);
        // A worktree with no branch, as with a detached HEAD, is named after its directory:
        // "/src/app-fix" gives "app-fix".
        const QString name =
            worktree.branch ? fromUtf8(*worktree.branch) : lastPathComponent(displayPath);
        list.push_back(
            command(QStringLiteral("worktree.open.") + QString::fromLatin1(pathBytes.toBase64()),
                    formatted(text::TextId::commandPaletteOpenWorktree, name),
                    worktree.isCurrent ? QStringLiteral("checkmark.circle.fill")
                                       : QStringLiteral("folder.badge.gearshape"),
                    RepositoryCommandCategory::worktrees,
                    {QStringLiteral("worktree"), QStringLiteral("working tree"),
                     worktree.branch ? fromUtf8(*worktree.branch) : QString(), displayPath},
                    worktree.isCurrent ? RepositoryCommandAvailability::disabled(
                                             LocalizedText::commandPaletteDisabledCurrentWorktree())
                                       : rules.repository(),
                    open, text::visibleName(displayPath)));
    }
    return list;
}

// The index repair is offered in every distribution channel. The rest depends on the channel:
// direct gets the choice of Git executable, any other gets the SSH directory command instead.
std::vector<RepositoryCommand> RepositoryCommandCatalogContext::maintenanceCommands() const {
    const Rules rules{*this};
    const RepositoryCommandCategory maintenance = RepositoryCommandCategory::maintenance;
    std::vector<RepositoryCommand> list{
        command(QStringLiteral("maintenance.repair-index"),
                LocalizedText::actionRepairGitIndexEllipsis(),
                QStringLiteral("wrench.and.screwdriver"), maintenance,
                {QStringLiteral("repair"), QStringLiteral("index"), QStringLiteral("lock")},
                rules.idle(), action(Kind::repairGitIndex)),
    };
    if (distributionChannel == text::DistributionChannel::direct) {
        // Uses mutationOnly() so that it stays reachable with no repository open and with Git
        // unavailable, when choosing an executable is most needed. It is blocked during an
        // operation.
        list.push_back(command(QStringLiteral("maintenance.choose-git"),
                               LocalizedText::gitRuntimeChooseExecutable(),
                               QStringLiteral("terminal"), maintenance,
                               {QStringLiteral("git"), QStringLiteral("executable"),
                                QStringLiteral("binary"), QStringLiteral("path")},
                               rules.mutationOnly(), action(Kind::chooseGitExecutable),
                               LocalizedText::gitRuntimeExecutable()));
        // Needs the direct channel as well as this flag, and is left out, not disabled, when
        // either is missing.
        if (canManageFsmonitor) {
            list.push_back(command(QStringLiteral("maintenance.restart-fsmonitor"),
                                   LocalizedText::actionRestartFsmonitorEllipsis(),
                                   QStringLiteral("arrow.triangle.2.circlepath"), maintenance,
                                   {QStringLiteral("fsmonitor"), QStringLiteral("restart"),
                                    QStringLiteral("status"), QStringLiteral("performance")},
                                   rules.idle(), action(Kind::restartFsmonitor)));
        }
    } else {
        list.push_back(command(
            QStringLiteral("maintenance.authorize-ssh"), LocalizedText::sshAuthorizeDirectory(),
            QStringLiteral("key"), maintenance,
            {QStringLiteral("ssh"), QStringLiteral("key"), QStringLiteral("authorize"),
             QStringLiteral("sandbox")},
            rules.git(), action(Kind::authorizeSSHDirectory), LocalizedText::sshDirectoryAccess()));
    }
    return list;
}

}  // namespace corvane::store
