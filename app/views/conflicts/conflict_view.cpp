/*
 * Draws the state of a running git operation in two widgets: a banner with a one-line summary and
 * the operation's buttons, and a page that lists the conflicted files with their actions. Neither
 * keeps a copy of the operation state: the buttons call the store, the store emits changed, and
 * reload() reads the store again and refreshes what is shown. Both constructors end with a first
 * reload(), since the signal tells of later changes only.
 */
#include "views/conflicts/conflict_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/icons.h"
#include "store/external_tool_requests.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using bindings::ConflictFile;
using bindings::ConflictKind;
using bindings::ConflictResolution;
using store::StoreProperty;
using text::LocalizedText;

namespace {

QPushButton* symbolButton(const QString& title, const char* symbol, QWidget* parent) {
    auto* button = new QPushButton(platform::symbolIcon(QString::fromLatin1(symbol)),
                                   LocalizedText::forAction(title), parent);
    // A push button inside a dialog is auto-default unless told otherwise, and Enter could then
    // press it, which would be costly for Abort.
    button->setAutoDefault(false);
    return button;
}

QFrame* horizontalLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Centres an icon, a title and a description between two equal stretches. With a null action no
// button is added; otherwise addWidget() makes the box the button's parent, so the caller may pass
// one created without a parent.
QWidget* placeholder(const QString& title, const QString& description, QPushButton* action,
                     QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setPixmap(platform::symbolIcon(QStringLiteral("checkmark.circle")).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    auto* titleLabel = new QLabel(title, box);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel->font();
    font.setWeight(QFont::DemiBold);
    titleLabel->setFont(font);
    auto* descriptionLabel = new QLabel(description, box);
    descriptionLabel->setTextFormat(Qt::PlainText);
    descriptionLabel->setAlignment(Qt::AlignCenter);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(icon);
    layout->addWidget(titleLabel);
    layout->addWidget(descriptionLabel);
    if (action) {
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return box;
}

}  // namespace

OperationBannerView::OperationBannerView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setMinimumHeight(48);
    // A plain child widget paints no background of its own unless this is set, so the tint below
    // would not show.
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    QColor tint = systemOrange();
    const QColor base = stripPalette.color(QPalette::Window);
    // Mixes 88% of the window colour with 12% of the orange, channel by channel, so the strip
    // stays close to a light or a dark theme. A channel of 1.0 in the base and 0.5 in the orange
    // gives 0.88 + 0.06 = 0.94.
    tint = QColor::fromRgbF(base.redF() * 0.88 + tint.redF() * 0.12,
                            base.greenF() * 0.88 + tint.greenF() * 0.12,
                            base.blueF() * 0.88 + tint.blueF() * 0.12);
    stripPalette.setColor(QPalette::Window, tint);
    strip->setPalette(stripPalette);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(10);
    auto* symbol = new QLabel(strip);
    symbol->setPixmap(
        platform::symbolIcon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(18, 18));
    layout->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(strip);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_summary = new QLabel(strip);
    // The summary holds branch names, and a QLabel left to guess the format could read one with
    // angle brackets as rich text.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_title);
    texts->addWidget(m_summary);
    layout->addLayout(texts);
    layout->addStretch(1);
    m_viewConflicts = symbolButton(LocalizedText::conflictView(), "list.bullet", strip);
    m_continue = symbolButton(LocalizedText::operationContinue(), "play.fill", strip);
    m_skip = symbolButton(LocalizedText::operationSkip(), "forward.end.fill", strip);
    m_abort = symbolButton(LocalizedText::operationAbort(), "xmark.octagon", strip);
    connect(m_viewConflicts, &QPushButton::clicked, this,
            [this] { m_store.showOperationConflicts(); });
    connect(m_continue, &QPushButton::clicked, this, [this] { m_store.continueOperation(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { m_store.skipOperation(); });
    connect(m_abort, &QPushButton::clicked, this, [this] { m_store.requestOperationAbort(); });
    for (QPushButton* button : {m_viewConflicts, m_continue, m_skip, m_abort}) {
        layout->addWidget(button);
    }
    outer->addWidget(strip);
    outer->addWidget(horizontalLine(this));
    // The branch lists matter here because summaryText() names the target by looking for its
    // commit among the branch tips; isMutating matters because the buttons are enabled by it.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::operationState || property == StoreProperty::isMutating ||
            property == StoreProperty::localBranches || property == StoreProperty::remoteBranches) {
            reload();
        }
    });
    reload();
}

// Joins up to three parts with a middle dot: source and target, the step, and the conflict count
// or the all-resolved text. A part whose data is missing is left out, so the result can be empty.
// With source topic, a target that is the tip of main, no step numbers and two conflicts, it gives
// topic → main, a dot and the count.
QString OperationBannerView::summaryText(
    const bindings::OperationState& state, const std::vector<bindings::BranchInfo>& localBranches,
    const std::vector<bindings::RemoteBranchInfo>& remoteBranches) {
    QStringList parts;
    if (state.sourceRef && state.targetRef) {
        const std::string& onto = *state.targetRef;
        // The branch being rebased still names its old tip; it is never the target.
        const auto local = std::find_if(
            localBranches.begin(), localBranches.end(), [&](const bindings::BranchInfo& branch) {
                return branch.oid == onto && branch.fullName != *state.sourceRef;
            });
        const auto remote = std::find_if(
            remoteBranches.begin(), remoteBranches.end(),
            [&](const bindings::RemoteBranchInfo& branch) { return branch.oid == onto; });
        QString target;
        if (local != localBranches.end()) {
            target = text::visibleName(QString::fromStdString(local->displayName));
        } else if (remote != remoteBranches.end()) {
            target = text::visibleName(
                QString::fromStdString(remote->remoteDisplayName + '/' + remote->displayName));
        } else {
            // No listed branch ends at this commit, so the first 12 characters of its id stand for
            // it; substr() also copes with a shorter string.
            target = QString::fromStdString(onto.substr(0, 12));
        }
        parts.push_back(QString::fromStdString(*state.sourceRef) + QStringLiteral(" \u2192 ") +
                        target);
    }
    if (state.currentStep && state.totalSteps) {
        parts.push_back(LocalizedText::operationStep(*state.currentStep, *state.totalSteps));
    }
    if (!state.conflicts.empty()) {
        parts.push_back(
            LocalizedText::conflictCount(static_cast<std::int64_t>(state.conflicts.size())));
    } else if (state.supportsContinue) {
        // Added only where the operation can be continued; one without that support and without
        // conflicts gets no third part.
        parts.push_back(LocalizedText::conflictAllResolved());
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

void OperationBannerView::reload() {
    const std::optional<bindings::OperationState>& state = m_store.operationState();
    // Without an operation the banner hides and the method returns before the state is
    // dereferenced; the labels keep their old text unseen.
    setVisible(state.has_value());
    if (!state) {
        return;
    }
    m_title->setText(LocalizedText::operationRequiresAttention(state->kind));
    m_summary->setText(summaryText(*state, m_store.localBranches(), m_store.remoteBranches()));
    // The support flags decide whether a button is shown, the store whether it is enabled.
    // Continue has a test of its own, while Skip and Abort wait just for a running change to end.
    m_continue->setVisible(state->supportsContinue);
    m_continue->setEnabled(m_store.canContinueOperation());
    m_skip->setVisible(state->supportsSkip);
    m_skip->setEnabled(!m_store.isMutating());
    m_abort->setVisible(state->supportsAbort);
    m_abort->setEnabled(!m_store.isMutating());
}

ConflictView::ConflictView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(LocalizedText::conflictTitle(), header);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_operation = new QLabel(header);
    m_operation->setTextFormat(Qt::PlainText);
    m_operation->setForegroundRole(QPalette::PlaceholderText);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_operation);
    headerLayout->addLayout(titleRow);
    m_rebaseNote = new QLabel(LocalizedText::conflictRebaseSideSemantics(), header);
    m_rebaseNote->setTextFormat(Qt::PlainText);
    m_rebaseNote->setWordWrap(true);
    m_rebaseNote->setForegroundRole(QPalette::PlaceholderText);
    headerLayout->addWidget(m_rebaseNote);
    layout->addWidget(header);
    layout->addWidget(horizontalLine(this));

    m_content = new QStackedWidget(this);
    // Pages are numbered in the order they are added: this one is 0, the all-resolved page below
    // is 1, and reload() adds the list as 2. reload() selects the first two by number and
    // contentState() returns the index, so the order must stay.
    m_content->addWidget(placeholder(LocalizedText::conflictTitle(),
                                     LocalizedText::statusWorkingTreeClean(), nullptr, m_content));
    m_continue = new QPushButton(LocalizedText::forAction(LocalizedText::operationContinue()));
    m_continue->setAutoDefault(false);
    connect(m_continue, &QPushButton::clicked, this, [this] { m_store.continueOperation(); });
    m_content->addWidget(placeholder(LocalizedText::conflictAllResolved(),
                                     LocalizedText::conflictAllResolvedDescription(), m_continue,
                                     m_content));
    layout->addWidget(m_content, 1);
    // repositoryInfo counts here, unlike in the banner, because its root path is part of the
    // list's identity.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::operationState || property == StoreProperty::isMutating ||
            property == StoreProperty::repositoryInfo) {
            reload();
        }
    });
    reload();
}

int ConflictView::contentState() const {
    return m_content->currentIndex();
}

void ConflictView::requestExternalTool(const ConflictFile& file, text::ExternalToolKind kind) {
    // Tested when the tool is asked for and not just when the list is drawn, as git may have
    // started to work in between.
    if (!m_store.repositoryInfo() || m_store.isMutating()) {
        return;
    }
    store::requestExternalToolLaunchForFile(m_store, kind, file.path,
                                            QString::fromStdString(file.displayPath));
}

// Picks one of three pages in this order: no operation, no conflicts left, the list. The list
// description is built anew on each call that gets that far and holds its own copy of the
// conflicts.
void ConflictView::reload() {
    const std::optional<bindings::OperationState>& state = m_store.operationState();
    m_operation->setVisible(state.has_value());
    // In a rebase git's "ours" is the branch being rebased onto and "theirs" the commit being
    // replayed, so a user's own work is on the "theirs" side. The note is shown for that kind
    // only.
    m_rebaseNote->setVisible(state && state->kind == bindings::OperationKind::rebase);
    if (!state) {
        m_content->setCurrentIndex(0);
        return;
    }
    m_operation->setText(LocalizedText::operationName(state->kind));
    if (state->conflicts.empty()) {
        // This page also appears for an operation that cannot be continued, then without the
        // button.
        m_continue->setVisible(state->supportsContinue);
        m_continue->setEnabled(m_store.canContinueOperation());
        m_content->setCurrentIndex(1);
        return;
    }
    views::NativeList<ConflictFile> list;
    list.rows = state->conflicts;
    list.id = [](const ConflictFile& file) { return views::NativeListIdentity::of(file.path); };
    list.columns = {{QStringLiteral("path"), {}, 400, true, [](const ConflictFile& file) {
                         views::NativeListText text;
                         text.title = QString::fromStdString(file.displayPath);
                         text.subtitle = LocalizedText::conflictKindName(file.kind);
                         text.symbol = QStringLiteral("exclamationmark.triangle");
                         text.symbolColor = systemOrange();
                         return text;
                     }}};
    const std::string root = m_store.repositoryInfo() ? m_store.repositoryInfo()->rootPath : "";
    // Identifies where the rows come from: the repository, the operation and its two refs. The
    // conflicts are not part of it, so it stays equal while files are resolved one by one and
    // differs once another repository, operation kind or ref is shown.
    list.source = views::NativeListIdentity::of(
        QStringList{QString::fromStdString(root), LocalizedText::operationName(state->kind),
                    QString::fromStdString(state->sourceRef.value_or("")),
                    QString::fromStdString(state->targetRef.value_or(""))});
    list.rowHeight = 44;
    list.accessibilityID = QStringLiteral("conflicts.files");
    list.isEnabled = !m_store.isMutating();
    list.actions = [this](const ConflictFile& file) {
        // Makes the callback for one resolution. File and resolution are captured by value, since
        // the callback runs later, when the rows it was made from may have been replaced.
        auto resolve = [this, file](ConflictResolution resolution) {
            return [this, file, resolution] { m_store.resolveConflict(file, resolution); };
        };
        // Text merging needs the file on both sides; with both sides deleted there is no file
        // to open either.
        const bool bothSides =
            file.kind == ConflictKind::bothAdded || file.kind == ConflictKind::bothModified;
        // bothAdded and bothModified make both flags true, bothDeleted makes both false. The
        // remaining kinds have a file but not on both sides, so the external tools get true while
        // the built-in editor and Accept Both get false.
        const bool hasFile = file.kind != ConflictKind::bothDeleted;
        return std::vector<views::NativeListAction>{
            {LocalizedText::conflictEditorEdit(), bothSides,
             [this, file] { m_store.presentConflictEditor(file); }},
            {LocalizedText::externalOpenEditor(), hasFile,
             [this, file] { requestExternalTool(file, text::ExternalToolKind::editor); }},
            {LocalizedText::externalOpenMerge(), hasFile,
             [this, file] { requestExternalTool(file, text::ExternalToolKind::merge); }},
            {LocalizedText::conflictAcceptOurs(), true, resolve(ConflictResolution::ours)},
            {LocalizedText::conflictAcceptTheirs(), true, resolve(ConflictResolution::theirs)},
            {LocalizedText::conflictAcceptBoth(), bothSides, resolve(ConflictResolution::both)},
            {LocalizedText::conflictMarkResolved(), true,
             resolve(ConflictResolution::markResolved)},
        };
    };
    list.actionTitle = LocalizedText::conflictResolve();
    // The list is created with the first conflict, so fileList() is null until then. Later calls
    // update the same widget, and the stack gets no second list page.
    if (!m_files) {
        m_files = new views::NativeListTableView(list, m_content);
        m_content->addWidget(m_files);
    } else {
        m_files->update(list);
    }
    m_content->setCurrentWidget(m_files);
}

}  // namespace corvane::views
