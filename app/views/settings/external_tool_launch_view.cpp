/*
 * Asks the user to confirm the start of an external tool, showing the file, the command line and,
 * where git picks the tool, what git will run. The request is fixed for the life of the sheet,
 * while the store holds the request that is current, so launch() and cancel() compare ids before
 * they act on the store. launch() also compares repository generations and asks for a second press
 * if the repository changed. Without a program to run, the sheet offers the way to the settings
 * instead.
 */
#include "views/settings/external_tool_launch_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "platform/icons.h"
#include "store/repository_store.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/plain_label.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// A kind other than "diff" and "merge" is treated as the editor. symbolFor() makes the same
// choice, so a new kind needs a branch in both or its title and symbol will disagree.
QString titleFor(const QString& kind) {
    if (kind == u"diff") {
        return LocalizedText::externalDiffTool();
    }
    if (kind == u"merge") {
        return LocalizedText::externalMergeTool();
    }
    return LocalizedText::externalEditor();
}

QString symbolFor(const QString& kind) {
    if (kind == u"diff") {
        return QStringLiteral("arrow.left.arrow.right");
    }
    if (kind == u"merge") {
        return QStringLiteral("arrow.triangle.merge");
    }
    return QStringLiteral("square.and.pencil");
}

}  // namespace

// The generation is recorded as the sheet is built, as the state of the repository the user is
// about to read about. The request is moved into the member, so the body has to use m_request and
// not the emptied parameter.
ExternalToolLaunchView::ExternalToolLaunchView(store::RepositoryStore& store,
                                               client::ExternalToolLaunchRequest request,
                                               std::function<void()> openSettings, QWidget* parent)
    : SheetPanel(parent),
      m_store(store),
      m_request(std::move(request)),
      m_shownGeneration(store.repositoryGeneration()),
      m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("externalToolLaunch"));
    // The sheet has a fixed size, so the extra text about git's tool needs its own room: 290
    // pixels high with it, 250 without.
    setFixedSize(620, m_request.gitsTool ? 290 : 250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(tintedPixmap(platform::symbolIcon(symbolFor(m_request.kind)), QSize(20, 20),
                                   devicePixelRatioF(), colorFor(ColorRole::primary, palette())));
    titleRow->addWidget(symbol);
    m_title = new QLabel(titleFor(m_request.kind), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title));
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    m_path = new MiddleElidedLabel(this);
    m_path->setFont(textFont(TextStyle::headline));
    // A file name may hold line breaks or marks that reorder what is read around them.
    const QString shownPath = text::visibleName(m_request.displayPath);
    // The label shortens a long path in the middle, so the tooltip carries the whole of it. Both
    // use the same converted text.
    m_path->setFullText(shownPath);
    m_path->setToolTip(plainToolTip(shownPath));
    layout->addWidget(m_path);

    auto* commandBlock = new QVBoxLayout;
    commandBlock->setSpacing(6);
    auto* caption = new QLabel(LocalizedText::commandLogCommand(), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(textFont(TextStyle::caption));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, colorFor(ColorRole::secondary, palette()));
    caption->setPalette(captionPalette);
    commandBlock->addWidget(caption);
    m_command = new QPlainTextEdit(this);
    m_command->setObjectName(QStringLiteral("externalToolLaunch.command"));
    m_command->setReadOnly(true);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping, a long command stays on its line and is scrolled sideways, so a break
    // added by the display cannot be mistaken for one in the command.
    m_command->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_command->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_command->document()->setDocumentMargin(10);
    m_command->setFocusPolicy(Qt::ClickFocus);
    // Built from this sheet's own request, not from the store's current one, so the text stays put
    // while the user reads it.
    m_command->setPlainText(store::RepositoryStore::externalToolCommandLineText(m_request));
    commandBlock->addWidget(m_command);
    if (m_request.gitsTool) {
        // The command starts git; what git starts is the user's tool, named here.
        const auto shown = [](const std::optional<std::string>& text) {
            // Keeps a missing value apart from an empty one: nullopt stays nullopt, while an empty
            // string is passed on as a present but empty text.
            return text ? std::optional<QString>(text::visibleName(QString::fromStdString(*text)))
                        : std::nullopt;
        };
        m_gitsTool =
            new QLabel(LocalizedText::externalToolGitsChoice(shown(m_request.gitsTool->name),
                                                             shown(m_request.gitsTool->command)),
                       this);
        m_gitsTool->setObjectName(QStringLiteral("externalToolLaunch.gitsTool"));
        m_gitsTool->setTextFormat(Qt::PlainText);
        m_gitsTool->setWordWrap(true);
        m_gitsTool->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_gitsTool->setFont(textFont(TextStyle::caption));
        commandBlock->addWidget(m_gitsTool);
    }
    layout->addLayout(commandBlock, 1);

    // Serves two messages that cannot meet: that no program is set, and that the repository
    // changed. The second comes from launch(), which stops earlier when there is no program
    // because the button is disabled.
    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setFont(textFont(TextStyle::caption));
    m_notice->hide();
    layout->addWidget(m_notice);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_cancel->setObjectName(QStringLiteral("externalToolLaunch.cancel"));
    m_launch = new QPushButton(LocalizedText::forAction(LocalizedText::actionLaunch()), this);
    m_launch->setObjectName(QStringLiteral("externalToolLaunch.launch"));
    m_launch->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_launch);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_launch, &QPushButton::clicked, this, [this] { launch(); });
    onEscape = [this] { cancel(); };
    initialFocus = m_launch;
    if (m_request.executable.empty()) {
        // An empty command line says nothing; the way to give the sheet a program does.
        caption->hide();
        m_command->hide();
        m_notice->setText(LocalizedText::externalToolNoEditor());
        m_notice->show();
        m_launch->hide();
        // The default passes to the settings button added below, so that Enter does not stay tied
        // to a hidden button.
        m_launch->setDefault(false);
        m_settings = new QPushButton(
            LocalizedText::forAction(LocalizedText::externalToolOpenSettings()), this);
        m_settings->setObjectName(QStringLiteral("externalToolLaunch.settings"));
        m_settings->setDefault(true);
        buttons->addWidget(m_settings);
        connect(m_settings, &QPushButton::clicked, this, [this] {
            // Copied before cancel(), because clearing the store's request may lead to this sheet
            // being taken down, and its members with it. The local copy stays usable, and the
            // settings open only after the request is withdrawn.
            const std::function<void()> open = m_openSettings;
            cancel();
            if (open) {
                open();
            }
        });
        initialFocus = m_settings;
    }
    // Of the store's properties only isMutating affects a widget here; the request and its texts
    // do not change after construction.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::isMutating) {
            reload();
        }
    });
    reload();
}

// Launching needs both a program and a store that is not busy changing the repository. With an
// empty executable the button therefore stays disabled however often this runs.
void ExternalToolLaunchView::reload() {
    m_launch->setEnabled(!m_store.isMutating() && !m_request.executable.empty());
}

// Goes through three checks in turn: the button is enabled, the repository is the one shown, and
// the request is still current. Only then is the store told to go ahead.
void ExternalToolLaunchView::launch() {
    if (!m_launch->isEnabled()) {
        return;
    }
    const std::int64_t current = m_store.repositoryGeneration();
    // Suppose the sheet was built at generation 4 and the store is now at 5. The first press
    // records 5, shows the notice and starts nothing; the second finds 5 equal to 5 and goes on. A
    // further change in between asks once more.
    if (current != m_shownGeneration) {
        // What the user read may no longer be what would start: say so and ask again.
        m_shownGeneration = current;
        m_notice->setText(LocalizedText::confirmationRepositoryChanged());
        m_notice->show();
        return;
    }
    // A newer request replaced this one in the store: the sheet for it shows next.
    const std::optional<client::ExternalToolLaunchRequest>& shown =
        m_store.externalToolLaunchRequest();
    // confirmExternalToolLaunch() takes no argument, so nothing in the call says which request was
    // meant. Comparing ids first keeps a press on this sheet from confirming a request the user
    // has not seen.
    if (shown && shown->id == m_request.id) {
        m_store.confirmExternalToolLaunch();
    }
}

// Withdraws the request only if it is still this sheet's own; a newer one in the store is left for
// its own sheet. The sheet does not hide itself here, it only clears the request.
void ExternalToolLaunchView::cancel() {
    const std::optional<client::ExternalToolLaunchRequest>& shown =
        m_store.externalToolLaunchRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignExternalToolLaunchRequest(std::nullopt);
    }
}

}  // namespace corvane::views
