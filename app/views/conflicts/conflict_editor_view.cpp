/*
 * Shows one conflicted file with its base, ours and theirs texts above an editable result, and
 * lets the user save that result or settle the whole file. The store holds the document, the draft
 * and the errors: edits and clicks go to it, and its change signal leads to reload(), which
 * redraws everything. A stacked widget switches between loading, failure, whole-file choice and
 * the merge panes by page index. Actions that would lose edits, or save a result with markers,
 * first pass through a question row that keeps the action until it is answered.
 */
#include "views/conflicts/conflict_editor_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/conflicts/conflict_text_view.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using bindings::ConflictEditorAvailability;
using bindings::ConflictKind;
using bindings::ConflictLineEnding;
using bindings::ConflictResolution;
using bindings::OperationKind;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// Plain text format keeps paths and error messages from being read as rich text when they happen
// to contain markup.
QLabel* lineLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Changes only the text role on a copy of the widget's palette, so its other colors stay as they
// were.
void setColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The switch has no default, so a compiler can warn about a new enum value. A file without line
// endings falls out of it to the dash.
QString lineEndingText(ConflictLineEnding ending) {
    switch (ending) {
        case ConflictLineEnding::lf:
            return QStringLiteral("LF");
        case ConflictLineEnding::crlf:
            return QStringLiteral("CRLF");
        case ConflictLineEnding::mixed:
            return QStringLiteral("Mixed");
        case ConflictLineEnding::none:
            break;
    }
    return QStringLiteral("-");
}

// Builds a centered page from widgets the caller made. Adding them to the layout makes box their
// parent, whatever parent they had before, so they live and die with the page. description and
// action may be null and are then left out; title must not be null.
QWidget* unavailableBox(const QString& symbol, QLabel* title, QLabel* description, QWidget* action,
                        QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setPixmap(platform::symbolIcon(symbol).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    if (description) {
        description->setAlignment(Qt::AlignCenter);
        description->setWordWrap(true);
        description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        description->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(description);
    }
    if (action) {
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return box;
}

// A conflict in which one side or both have no file: the text editor has nothing to merge.
bool lacksASide(ConflictKind kind) {
    // bothAdded has no common base, yet both sides have text, so it can still be merged in the
    // panes.
    return kind != ConflictKind::bothAdded && kind != ConflictKind::bothModified;
}

// Meant for kinds that lacksASide() accepts. The kinds not named in the switch share the text for
// a file added on one side.
QString lackingSideText(ConflictKind kind) {
    switch (kind) {
        case ConflictKind::deletedByUs:
        case ConflictKind::deletedByThem:
            return LocalizedText::conflictEditorDeletedModified();
        case ConflictKind::bothDeleted:
            return LocalizedText::conflictEditorBothDeleted();
        default:
            break;
    }
    return LocalizedText::conflictEditorAddedOneSide();
}

}  // namespace

// Pages are added to m_content in a fixed order that reload() relies on by number: loading 0, load
// failure 1, unavailable 2, panes 3, empty fallback 4. Inserting or moving a page means changing
// those numbers too.
ConflictEditorView::ConflictEditorView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(10);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("arrow.triangle.merge")).pixmap(22, 22));
    headerLayout->addWidget(symbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = lineLabel(LocalizedText::conflictEditorTitle(), header);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_path = lineLabel({}, header);
    m_path->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(title);
    titles->addWidget(m_path);
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    m_fileInfo = lineLabel({}, header);
    m_fileInfo->setForegroundRole(QPalette::PlaceholderText);
    m_kind = lineLabel({}, header);
    m_kind->setForegroundRole(QPalette::PlaceholderText);
    headerLayout->addWidget(m_fileInfo);
    headerLayout->addWidget(m_kind);
    layout->addWidget(header);

    m_content = new QStackedWidget(this);
    auto* loading = new QWidget(m_content);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = lineLabel(LocalizedText::conflictEditorLoading(), loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    m_content->addWidget(loading);

    m_errorText = lineLabel({}, m_content);
    m_reload = new QPushButton(LocalizedText::forAction(LocalizedText::conflictEditorReload()));
    // With auto-default off, focus on this button does not make it the default in place of the
    // save button. The same holds for the other push buttons here, save excepted.
    m_reload->setAutoDefault(false);
    // Reloading replaces the document, so unsaved edits are asked about first.
    connect(m_reload, &QPushButton::clicked, this,
            [this] { askBeforeDropping([this] { m_store.reloadConflictDocument(); }); });
    m_content->addWidget(
        unavailableBox(QStringLiteral("xmark.octagon"),
                       lineLabel(LocalizedText::conflictEditorLoadFailed(), m_content), m_errorText,
                       m_reload, m_content));
    m_unavailableText = lineLabel({}, m_content);
    // Both buttons sit in one widget because unavailableBox() takes a single action. reload()
    // hides them one by one when the file cannot be opened for a reason other than a missing side.
    auto* wholeFile = new QWidget(m_content);
    auto* wholeFileLayout = new QHBoxLayout(wholeFile);
    wholeFileLayout->setContentsMargins(0, 8, 0, 0);
    m_keepFile = new QPushButton(LocalizedText::forAction(LocalizedText::conflictEditorKeepFile()),
                                 wholeFile);
    m_deleteFile = new QPushButton(
        LocalizedText::forAction(LocalizedText::conflictEditorDeleteFile()), wholeFile);
    for (QPushButton* button : {m_keepFile, m_deleteFile}) {
        button->setAutoDefault(false);
        wholeFileLayout->addWidget(button);
    }
    connect(m_keepFile, &QPushButton::clicked, this, [this] { resolveWholeFile(true); });
    connect(m_deleteFile, &QPushButton::clicked, this, [this] { resolveWholeFile(false); });
    m_content->addWidget(
        unavailableBox(QStringLiteral("doc.badge.ellipsis"),
                       lineLabel(LocalizedText::conflictEditorUnavailable(), m_content),
                       m_unavailableText, wholeFile, m_content));

    auto* panes = new QSplitter(Qt::Vertical, m_content);
    auto* sides = new QSplitter(Qt::Horizontal, panes);
    sides->setMinimumHeight(110);
    // The index means the same in all three arrays and in reload(): 0 is base, 1 is ours, 2 is
    // theirs.
    for (int index = 0; index < 3; ++index) {
        auto* pane = new QWidget(sides);
        pane->setMinimumWidth(250);
        auto* paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->setSpacing(0);
        auto* titleRow = new QWidget(pane);
        titleRow->setFixedHeight(34);
        auto* titleLayout = new QHBoxLayout(titleRow);
        titleLayout->setContentsMargins(10, 0, 10, 0);
        m_sideTitles[index] = lineLabel({}, titleRow);
        QFont paneFont = m_sideTitles[index]->font();
        paneFont.setWeight(QFont::DemiBold);
        m_sideTitles[index]->setFont(paneFont);
        m_sideMissing[index] = lineLabel(LocalizedText::conflictEditorSideMissing(), titleRow);
        m_sideMissing[index]->setForegroundRole(QPalette::PlaceholderText);
        titleLayout->addWidget(m_sideTitles[index]);
        titleLayout->addStretch(1);
        titleLayout->addWidget(m_sideMissing[index]);
        paneLayout->addWidget(titleRow);
        m_sides[index] = new ConflictTextView(false, {}, pane);
        paneLayout->addWidget(m_sides[index], 1);
        sides->addWidget(pane);
    }
    auto* resultPane = new QWidget(panes);
    resultPane->setMinimumHeight(130);
    auto* resultLayout = new QVBoxLayout(resultPane);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(0);
    auto* resultHeader = new QWidget(resultPane);
    resultHeader->setFixedHeight(36);
    auto* resultHeaderLayout = new QHBoxLayout(resultHeader);
    resultHeaderLayout->setContentsMargins(10, 0, 10, 0);
    resultHeaderLayout->setSpacing(8);
    auto* resultTitle = lineLabel(LocalizedText::conflictEditorResult(), resultHeader);
    QFont resultFont = resultTitle->font();
    resultFont.setWeight(QFont::DemiBold);
    resultTitle->setFont(resultFont);
    m_useOurs = new QPushButton(platform::symbolIcon(QStringLiteral("arrow.down.doc")),
                                LocalizedText::forAction(LocalizedText::conflictEditorUseOurs()),
                                resultHeader);
    m_useTheirs = new QPushButton(
        platform::symbolIcon(QStringLiteral("arrow.down.doc")),
        LocalizedText::forAction(LocalizedText::conflictEditorUseTheirs()), resultHeader);
    for (QPushButton* button : {m_useOurs, m_useTheirs}) {
        button->setAutoDefault(false);
    }
    connect(m_useOurs, &QPushButton::clicked, this, [this] { m_store.useOursForConflictResult(); });
    connect(m_useTheirs, &QPushButton::clicked, this,
            [this] { m_store.useTheirsForConflictResult(); });
    resultHeaderLayout->addWidget(resultTitle);
    resultHeaderLayout->addStretch(1);
    resultHeaderLayout->addWidget(m_useOurs);
    resultHeaderLayout->addWidget(m_useTheirs);
    resultLayout->addWidget(resultHeader);
    m_result = new ConflictTextView(true, LocalizedText::conflictEditorResult(), resultPane);
    // Edits go straight to the store, which owns the draft; saving and the unsaved check both work
    // from there, not from this widget's text.
    m_result->onTextChange = [this](const QString& text) {
        m_store.assignConflictResultDraft(text);
    };
    resultLayout->addWidget(m_result, 1);
    panes->addWidget(sides);
    panes->addWidget(resultPane);
    m_content->addWidget(panes);
    // Fallback page for when there is no document, no error and no loading in progress. It has
    // neither description nor reload button.
    auto* nothing = unavailableBox(QStringLiteral("xmark.octagon"),
                                   lineLabel(LocalizedText::conflictEditorLoadFailed(), m_content),
                                   nullptr, nullptr, m_content);
    m_content->addWidget(nothing);
    layout->addWidget(m_content, 1);

    m_question = new QWidget(this);
    auto* questionLayout = new QHBoxLayout(m_question);
    questionLayout->setContentsMargins(12, 8, 12, 0);
    m_questionText = lineLabel({}, m_question);
    m_questionText->setWordWrap(true);
    setColor(m_questionText, systemOrange());
    m_questionDiscard = new QPushButton(m_question);
    m_questionDiscard->setAutoDefault(false);
    m_questionKeep =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), m_question);
    m_questionKeep->setAutoDefault(false);
    connect(m_questionDiscard, &QPushButton::clicked, this, [this] {
        // The action is moved out and the question cleared before it runs. The action changes the
        // store, which can call reload() at once, and reload() may reset m_pendingDrop; without
        // the move, that would destroy the function while it is running.
        std::function<void()> proceed = std::move(m_pendingDrop);
        m_pendingDrop = nullptr;
        m_asked = Question::none;
        m_question->hide();
        if (proceed) {
            proceed();
        }
    });
    // Keeping drops the stored action without running it, so the draft and the open editor stay as
    // they are.
    connect(m_questionKeep, &QPushButton::clicked, this, [this] {
        m_pendingDrop = nullptr;
        m_asked = Question::none;
        m_question->hide();
    });
    questionLayout->addWidget(m_questionText, 1);
    questionLayout->addWidget(m_questionKeep);
    questionLayout->addWidget(m_questionDiscard);
    m_question->hide();
    layout->addWidget(m_question);

    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(12, 12, 12, 12);
    footerLayout->setSpacing(8);
    m_previous = new QToolButton(footer);
    m_previous->setIcon(platform::symbolIcon(QStringLiteral("chevron.up")));
    m_previous->setToolTip(LocalizedText::conflictEditorPrevious());
    m_previous->setAccessibleName(LocalizedText::conflictEditorPrevious());
    connect(m_previous, &QToolButton::clicked, this, [this] { selectAdjacentConflict(-1); });
    m_next = new QToolButton(footer);
    m_next->setIcon(platform::symbolIcon(QStringLiteral("chevron.down")));
    m_next->setToolTip(LocalizedText::conflictEditorNext());
    m_next->setAccessibleName(LocalizedText::conflictEditorNext());
    connect(m_next, &QToolButton::clicked, this, [this] { selectAdjacentConflict(1); });
    m_unsaved = lineLabel(LocalizedText::conflictEditorUnsaved(), footer);
    m_unsaved->setForegroundRole(QPalette::PlaceholderText);
    m_footerError = lineLabel({}, footer);
    m_footerError->setWordWrap(true);
    // Limits a long error to about two lines so it cannot push the panes up: with a line spacing
    // of 16 the limit is 16 * 2 + 2 = 34 pixels.
    m_footerError->setMaximumHeight(m_footerError->fontMetrics().lineSpacing() * 2 + 2);
    setColor(m_footerError, systemRed());
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), footer);
    m_cancel->setAutoDefault(false);
    // Cancel is refused while a save runs, since closing then would take the editor away before
    // its outcome is known. reload() also disables the button in that time.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_store.isSavingConflictResult()) {
            askBeforeDropping([this] { m_store.dismissConflictEditor(); });
        }
    });
    m_save = new QPushButton(platform::symbolIcon(QStringLiteral("checkmark.circle")),
                             LocalizedText::forAction(LocalizedText::conflictEditorSaveResolved()),
                             footer);
    m_save->setDefault(true);
    // The draft is checked for markers at the click, not when the button was last enabled.
    // Pressing save again while the question is open just asks it again.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_store.conflictResultHasMarkers()) {
            m_store.saveConflictResult();
            return;
        }
        // A result that still holds markers is staged only when the user says so.
        ask(Question::savesMarkers, [this] { m_store.saveConflictResult(true); });
    });
    footerLayout->addWidget(m_previous);
    footerLayout->addWidget(m_next);
    footerLayout->addWidget(m_unsaved);
    footerLayout->addStretch(1);
    footerLayout->addWidget(m_footerError, 1);
    footerLayout->addWidget(m_cancel);
    footerLayout->addWidget(m_save);
    layout->addWidget(footer);

    // Escape does not go through the cancel button, so the button being disabled does not stop it
    // and the saving check has to be repeated here.
    onEscape = [this] {
        if (!m_store.isSavingConflictResult()) {
            askBeforeDropping([this] { m_store.dismissConflictEditor(); });
        }
    };
    // Return saves and marks resolved; the focus starts on the button that keeps everything.
    initialFocus = m_cancel;
    // Only these properties redraw the editor. reload() also reads derived answers such as
    // canSaveConflictResult() and canSelectNextConflict(), which are refreshed along with them; if
    // it comes to read state that changes on its own, that property needs a case here.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::conflictEditorRequest:
            case StoreProperty::conflictDocument:
            case StoreProperty::conflictResultDraft:
            case StoreProperty::conflictEditorError:
            case StoreProperty::isLoadingConflictDocument:
            case StoreProperty::isSavingConflictResult:
            case StoreProperty::isMutating:
            case StoreProperty::operationState:
                reload();
                break;
            default:
                break;
        }
    });
    // The store may already hold the request and its document, and no change signal would come for
    // them, so the first drawing is done by hand.
    reload();
}

QSize ConflictEditorView::sizeHint() const {
    // What the sheet asks for; its tab bounds it, down to the smallest window, where the panes
    // share what is left above the buttons.
    return {1040, 720};
}

// Returns the page number that reload() chose: 0 loading, 1 load failure, 2 unavailable or
// whole-file choice, 3 merge panes, 4 fallback.
int ConflictEditorView::contentState() const {
    return m_content->currentIndex();
}

// Shows the question row and stores proceed, which runs only if the user confirms. There is room
// for one question: a new one replaces the old, whose action is then dropped unrun. For example,
// pressing save on a result with markers while the question about dropping edits is open leaves
// only the save pending.
void ConflictEditorView::ask(Question question, std::function<void()> proceed) {
    m_asked = question;
    m_pendingDrop = std::move(proceed);
    const bool markers = question == Question::savesMarkers;
    m_questionText->setText(markers ? LocalizedText::conflictMarkersRemain()
                                    : LocalizedText::discardTitle());
    m_questionDiscard->setText(LocalizedText::forAction(
        markers ? LocalizedText::conflictEditorSaveResolved() : LocalizedText::actionClose()));
    m_question->show();
}

// Runs proceed at once, before returning, when there is nothing to lose. Otherwise it may run
// later or not at all, so callers must not rely on it having happened.
void ConflictEditorView::askBeforeDropping(std::function<void()> proceed) {
    if (!m_store.hasUnsavedConflictResult()) {
        proceed();
        return;
    }
    ask(Question::dropEdits, std::move(proceed));
}

// Settles the conflict by taking one side whole, for kinds where a side has no file. keep says
// whether the file should exist afterwards. Does nothing without a request or while the store is
// already changing the repository.
void ConflictEditorView::resolveWholeFile(bool keep) {
    const std::optional<store::ConflictEditorRequest>& request = m_store.conflictEditorRequest();
    if (!request || m_store.isMutating()) {
        return;
    }
    // A copy, because request refers to the store's own state and the editor is dismissed before
    // file is used.
    const bindings::ConflictFile file = request->conflict;
    // Taking the side that lacks the file deletes it; the other side keeps it.
    const bool oursHasFile =
        file.kind == ConflictKind::addedByUs || file.kind == ConflictKind::deletedByThem;
    // With deletedByThem ours has the file, so keeping picks ours and deleting picks theirs. With
    // deletedByUs oursHasFile is false, so keeping picks theirs and deleting picks ours. With
    // bothDeleted only deleting is offered, and false == false picks ours, which has no file
    // either.
    const ConflictResolution resolution =
        keep == oursHasFile ? ConflictResolution::ours : ConflictResolution::theirs;
    // The editor closes first, so that a question the resolution asks is shown over the tab.
    m_store.dismissConflictEditor();
    m_store.resolveConflict(file, resolution);
}

// A negative offset moves back and any other moves forward. The limit is checked again here, and
// if the store finds no conflict at that offset the current one stays open.
void ConflictEditorView::selectAdjacentConflict(std::int64_t offset) {
    const bool allowed =
        offset < 0 ? m_store.canSelectPreviousConflict() : m_store.canSelectNextConflict();
    if (!allowed) {
        return;
    }
    if (const std::optional<bindings::ConflictFile> file =
            m_store.conflictAtOffsetFromEditor(offset)) {
        m_store.presentConflictEditor(*file);
    }
}

// Redraws the whole editor from the store and can be called at any time. Without a request it
// returns early and leaves the last content in place, as there is no file to describe.
void ConflictEditorView::reload() {
    const std::optional<store::ConflictEditorRequest>& request = m_store.conflictEditorRequest();
    if (!request) {
        return;
    }
    const std::optional<bindings::ConflictDocument>& document = m_store.conflictDocument();
    const bool saving = m_store.isSavingConflictResult();
    m_path->setText(QString::fromStdString(request->conflict.displayPath));
    m_kind->setText(LocalizedText::operationName(request->operationKind));
    if (document) {
        // File modes are customarily read in octal: 33188 becomes "100644", so with LF endings the
        // label reads "100644 · LF". A missing mode shows a dash.
        const QString mode =
            document->fileMode ? QString::number(*document->fileMode, 8) : QStringLiteral("-");
        m_fileInfo->setText(mode + QStringLiteral(" \u00b7 ") +
                            lineEndingText(document->lineEnding));
    }
    m_fileInfo->setVisible(document.has_value());

    // In a rebase git swaps what users expect: ours is the branch being rebased onto, and theirs
    // is the user's own commit being replayed. The titles say so to prevent taking the wrong side.
    const bool rebase = request->operationKind == OperationKind::rebase;
    m_sideTitles[0]->setText(LocalizedText::conflictEditorBase());
    m_sideTitles[1]->setText(rebase ? LocalizedText::conflictEditorTargetOurs()
                                    : LocalizedText::conflictEditorOurs());
    m_sideTitles[2]->setText(rebase ? LocalizedText::conflictEditorReplayedTheirs()
                                    : LocalizedText::conflictEditorTheirs());
    for (int index = 0; index < 3; ++index) {
        m_sides[index]->setAccessibleName(m_sideTitles[index]->text());
    }

    const std::optional<QString>& error = m_store.conflictEditorError();
    const bool available =
        document && document->availability == ConflictEditorAvailability::available;
    const bool lacking = lacksASide(request->conflict.kind);
    // The order of the tests matters. A missing side wins over loading and errors, loading wins
    // over an old document, and a document with a result wins over an error. Page 4 remains when
    // nothing applies.
    int state = 4;
    if (lacking) {
        // Known from the conflict itself: nothing needs to load before the choices show.
        state = 2;
        m_unavailableText->setText(lackingSideText(request->conflict.kind));
    } else if (m_store.isLoadingConflictDocument()) {
        state = 0;
    } else if (available && document->result) {
        // A failed save keeps the panes and the draft; the error shows in the footer.
        state = 3;
    } else if (error) {
        state = 1;
        m_errorText->setText(*error);
    } else if (document && !available) {
        state = 2;
        m_unavailableText->setText(LocalizedText::conflictEditorReason(document->availability));
    } else if (available) {
        // Reached by an available document without a result, and only when there is no error,
        // because the error test comes first.
        state = 3;
    }
    m_content->setCurrentIndex(state);
    m_reload->setEnabled(!saving);
    // When both sides deleted the file there is no version to keep, so only deletion is offered.
    m_keepFile->setVisible(lacking && request->conflict.kind != ConflictKind::bothDeleted);
    m_deleteFile->setVisible(lacking);
    m_keepFile->setEnabled(!m_store.isMutating());
    m_deleteFile->setEnabled(!m_store.isMutating());

    // Without a document the side panes keep their old text, which stays unseen because page 3 is
    // chosen only when there is one.
    if (document) {
        // Mixed endings and files with none count as not CRLF here, for the sides and the result
        // alike.
        const bool crlf = document->lineEnding == ConflictLineEnding::crlf;
        const std::optional<std::string>* texts[3] = {&document->base, &document->ours,
                                                      &document->theirs};
        for (int index = 0; index < 3; ++index) {
            // An absent side becomes empty text, so the pane is cleared rather than left with the
            // previous file's content.
            const QString side = QString::fromStdString(texts[index]->value_or(std::string()));
            m_sides[index]->setCrlfLineEnds(crlf);
            m_sides[index]->setText(side);
            m_sideMissing[index]->setVisible(side.isEmpty());
        }
        m_result->setCrlfLineEnds(crlf);
    }
    // The draft is taken from the store rather than from document->result, so edits survive a
    // redraw, including the one after a failed save.
    m_result->setText(m_store.conflictResultDraft());
    m_result->setEditable(!saving);
    // A side can be taken over only if it exists in the document, and not while a save is working
    // on the result.
    m_useOurs->setEnabled(document && document->ours && !saving);
    m_useTheirs->setEnabled(document && document->theirs && !saving);

    m_previous->setEnabled(m_store.canSelectPreviousConflict());
    m_next->setEnabled(m_store.canSelectNextConflict());
    m_unsaved->setVisible(m_store.hasUnsavedConflictResult());
    m_footerError->setVisible(error.has_value());
    m_footerError->setText(error.value_or(QString()));
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(m_store.canSaveConflictResult());
    // Withdraws a question that events have overtaken. The one about dropping edits lapses when
    // nothing is unsaved any more; the one about markers lapses when a save has begun, saving is
    // no longer possible, or the user has removed the last marker. Its stored action goes too, so
    // a stale confirmation cannot run later.
    const bool answered =
        (m_asked == Question::dropEdits && !m_store.hasUnsavedConflictResult()) ||
        (m_asked == Question::savesMarkers &&
         (saving || !m_store.canSaveConflictResult() || !m_store.conflictResultHasMarkers()));
    if (m_asked == Question::none || answered) {
        m_question->hide();
        m_pendingDrop = nullptr;
        m_asked = Question::none;
    }
}

}  // namespace corvane::views
