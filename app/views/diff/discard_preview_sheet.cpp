/*
 * Builds the sheet's widgets once, in the constructor, and from then on fills them in from the
 * store. A change the store reports for the discard confirmation or for its mutating state runs
 * reload, which reads the confirmation afresh and derives texts, visibility and enabled buttons
 * from its phase. The buttons alter nothing in the sheet themselves: they call the store, and its
 * next change signal brings the result back through reload. What is kept between runs is the diff
 * last handed to the side by side view, so that an unchanged preview is not set again.
 */
#include "views/diff/discard_preview_sheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "text/localized_text.h"
#include "views/diff/side_by_side_view.h"
#include "views/kit/divider.h"

namespace corvane::views {

using store::DiscardPreviewPhase;
using store::StoreProperty;
using text::LocalizedText;

namespace {

QLabel* wrappedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Paths, hunk headers and error texts are shown through these labels. QLabel's automatic
    // format detection could take something like "<b>" in them for markup, so plain text is
    // forced.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

DiscardPreviewSheet::DiscardPreviewSheet(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setMinimumSize(620, 420);
    resize(860, 580);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(8);
    auto* title = new QLabel(LocalizedText::diffDiscardPreviewTitle(), this);
    title->setObjectName(u"diff.discardPreview"_qs);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    m_path = wrappedLabel(this);
    m_path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_position = wrappedLabel(this);
    m_position->setObjectName(u"diff.discardHunkPosition"_qs);
    m_header = wrappedLabel(this);
    m_summary = wrappedLabel(this);
    // The order of this list is the order from top to bottom in the header.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{title, m_path, m_position, m_header, m_summary}) {
        header->addWidget(widget);
    }
    layout->addLayout(header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    m_previewPage = new QWidget(m_content);
    auto* previewLayout = new QVBoxLayout(m_previewPage);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    auto* headings = new QHBoxLayout;
    headings->setContentsMargins(16, 8, 16, 8);
    // Both headings get the same stretch, which keeps each one over its half of the view below.
    for (const QString& text :
         {LocalizedText::diffDiscardPreviewBefore(), LocalizedText::diffDiscardPreviewAfter()}) {
        auto* heading = new QLabel(text, m_previewPage);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        headings->addWidget(heading, 1);
    }
    previewLayout->addLayout(headings);
    m_preview = new SideBySideDiffView(m_previewPage);
    m_preview->setWrapsLines(true);
    previewLayout->addWidget(m_preview, 1);
    m_placeholder = new QLabel(m_content);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_previewPage);
    m_content->addWidget(m_placeholder);
    layout->addWidget(m_content, 1);
    layout->addWidget(divider(this));

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(10);
    m_error = wrappedLabel(this);
    m_stale = wrappedLabel(this);
    // The text never changes, so it is set once; reload decides only whether the notice is seen.
    m_stale->setText(LocalizedText::diffDiscardPreviewStale());
    for (QLabel* notice : {m_error, m_stale}) {
        QPalette palette = notice->palette();
        palette.setColor(QPalette::WindowText, QColor(0xff, 0x95, 0x00));
        notice->setPalette(palette);
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        footer->addWidget(notice);
    }
    auto* scope = wrappedLabel(this);
    scope->setText(LocalizedText::diffDiscardPreviewScope());
    footer->addWidget(scope);
    auto* buttons = new QHBoxLayout;
    // The two retry buttons read the same but repeat different steps: this one prepares the
    // preview again, the next one repeats the refresh that follows a discard already written.
    // reload shows each in its own phase, so they are never visible together.
    m_retryPreview = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), this);
    connect(m_retryPreview, &QPushButton::clicked, this,
            [this] { m_store.preparePatchDiscardPreview(); });
    m_retryRefresh = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), this);
    connect(m_retryRefresh, &QPushButton::clicked, this,
            [this] { m_store.retryPatchDiscardRefresh(); });
    m_progress = new QProgressBar(this);
    // A range from 0 to 0 makes the bar a busy indicator, as no measure of progress is available
    // here.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    // Return falls on Cancel, so that a stray key press does not discard anything.
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { m_store.dismissPatchDiscardConfirmation(); });
    onEscape = [this] { m_store.dismissPatchDiscardConfirmation(); };
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(u"diff.confirmDiscard"_qs);
    // Without this the button could take over as the default one on gaining focus, and Return
    // would then confirm.
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The enabled state is only as fresh as the last reload, so the store is asked again at
        // the moment of the click.
        if (m_store.canConfirmPatchDiscard()) {
            m_store.confirmPatchDiscard();
        }
    });
    buttons->addWidget(m_retryPreview);
    buttons->addWidget(m_retryRefresh);
    buttons->addStretch();
    buttons->addWidget(m_progress);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    footer->addLayout(buttons);
    layout->addLayout(footer);

    // The mutating state matters too: it can change whether confirming is allowed while the
    // confirmation itself stays the same.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::patchDiscardConfirmation ||
            property == StoreProperty::isMutating) {
            reload();
        }
    });
    // The signal reports later changes only; the confirmation that is already there has to be read
    // once by hand.
    reload();
}

// Safe to run at any time and as often as wanted: it derives everything from the store's current
// confirmation. Without one it leaves the widgets as they were, so a sheet on its way out keeps
// its last content and does not go blank.
void DiscardPreviewSheet::reload() {
    const auto& confirmation = m_store.patchDiscardConfirmation();
    if (!confirmation) {
        return;
    }
    m_path->setText(QString::fromStdString(confirmation->item.change->displayPath));
    m_position->setText(
        LocalizedText::diffUnstagedBadge() + QStringLiteral(" · ") +
        LocalizedText::diffHunkPosition(confirmation->hunkPosition, confirmation->hunkCount));
    m_header->setText(QString::fromStdString(confirmation->hunk.header));
    const auto& prepared = confirmation->prepared;
    m_summary->setVisible(prepared.has_value());
    if (prepared) {
        const auto& preview = prepared->preview;
        m_summary->setText(LocalizedText::diffDiscardPreviewSummary(preview.removedAdditions,
                                                                    preview.restoredDeletions));
        // Setting rows replaces the content and scrolls to the top, so it is done only for a
        // different diff; a reload caused by a mere phase change keeps the reader's place. The
        // flag is needed for the first preview, since an empty diff could equal the
        // default-constructed m_shownDiff and would be skipped.
        if (!m_hasShownPreview || !(m_shownDiff == preview.diff)) {
            m_preview->setRows(store::makeSideBySideRows(preview.diff), true, true);
            m_shownDiff = preview.diff;
            m_hasShownPreview = true;
        }
        m_content->setCurrentWidget(m_previewPage);
    } else {
        // With no preview yet, the phase tells waiting from trouble: any phase but preparing shows
        // the sign, and the reason, if the store gives one, stands in the error label below.
        m_placeholder->setText(confirmation->phase == DiscardPreviewPhase::preparing
                                   ? LocalizedText::diffDiscardPreviewPreparing()
                                   : QStringLiteral("⚠"));
        m_content->setCurrentWidget(m_placeholder);
    }
    const DiscardPreviewPhase phase = confirmation->phase;
    const bool canConfirm = m_store.canConfirmPatchDiscard();
    m_error->setVisible(confirmation->error.has_value());
    m_error->setText(confirmation->error.value_or(QString()));
    // Stale means that the preview is ready and the store still refuses it. In the other phases a
    // refusal is expected, and the notice would mislead.
    m_stale->setVisible(phase == DiscardPreviewPhase::ready && !canConfirm);
    m_retryPreview->setVisible(phase == DiscardPreviewPhase::failed);
    m_retryRefresh->setVisible(phase == DiscardPreviewPhase::writtenRefreshFailed);
    m_progress->setVisible(phase == DiscardPreviewPhase::applying);
    // While the discard is being written the sheet's Cancel button is off, and the progress bar
    // shows instead.
    m_cancel->setEnabled(phase != DiscardPreviewPhase::applying);
    // The count on the button is the sum of both kinds of line: 3 additions removed and 2
    // deletions restored give 5. The cast comes before the addition, so that the sum is not made
    // in a narrower type.
    m_confirm->setText(prepared
                           ? LocalizedText::diffDiscardPreviewConfirmCount(
                                 static_cast<std::int64_t>(prepared->preview.removedAdditions) +
                                 prepared->preview.restoredDeletions)
                           : LocalizedText::diffDiscardPreviewConfirm());
    m_confirm->setEnabled(canConfirm);
}

}  // namespace corvane::views
