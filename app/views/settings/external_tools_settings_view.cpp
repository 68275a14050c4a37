/*
 * Builds the settings page as one scrolling column of group boxes and keeps it in step with the
 * preferences, the store, the git model and the updater. The constructor creates the sections in
 * page order and loads the stored values. After that, most edits go straight into the preferences,
 * while git, SSH, update and language choices are handed to the object or callback in charge. The
 * refresh methods read the current state back and redraw their section, so they can run at any
 * time once the widgets exist. Every layout change of the form leads to fitHeight(), which sizes
 * the page through SettingsPageHeight.
 */
#include "views/settings/external_tools_settings_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/icons.h"
#include "store/external_tool_settings.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_notifications.h"
#include "text/localized_text.h"
#include "views/kit/combo_box.h"
#include "views/kit/plain_label.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"
#include "views/settings/corvane_updater.h"
#include "views/settings/git_executable_settings_model.h"

namespace corvane::views {

using store::ExternalEditorPreset;
using store::ExternalToolSettings;
using text::LocalizedText;

namespace {

// The appearance key is written by the buttons that segments() makes. The language key is only
// read here, because a new language goes out through the languageChanged action.
constexpr auto appearanceModeKey = "Corvane.appearanceMode";
constexpr auto appLanguageKey = "Corvane.appLanguage";

// Small secondary text for explanations. The secondary colour is worked out from the label's own
// palette, so it suits the theme in force when the label is made.
QLabel* noteLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(textFont(TextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colorFor(ColorRole::secondary, palette));
    label->setPalette(palette);
    return label;
}

// These strings are what the preferences hold and what the editor combo box carries as item data.
// refreshEditorFields() searches for them and compares with "custom", so changing one orphans
// values already stored.
QString presetRawValue(ExternalEditorPreset preset) {
    switch (preset) {
        case ExternalEditorPreset::system:
            return QStringLiteral("system");
        case ExternalEditorPreset::xcode:
            return QStringLiteral("xcode");
        case ExternalEditorPreset::visualStudioCode:
            return QStringLiteral("visualStudioCode");
        case ExternalEditorPreset::custom:
            return QStringLiteral("custom");
    }
    // Reached only with a value outside the enumeration. The switch has no default, so the
    // compiler can warn when a new preset is not handled.
    return {};
}

// The two product names are the same in every language; the other two titles are translated.
QString presetTitle(ExternalEditorPreset preset) {
    switch (preset) {
        case ExternalEditorPreset::system:
            return LocalizedText::externalSystemEditor();
        case ExternalEditorPreset::xcode:
            return QStringLiteral("Xcode");
        case ExternalEditorPreset::visualStudioCode:
            return QStringLiteral("Visual Studio Code");
        case ExternalEditorPreset::custom:
            return LocalizedText::externalCustom();
    }
    return {};
}

// A symbol and a text in one colour, for the verdicts of the git section.
QWidget* verdict(const QString& symbol, const QString& text, const QColor& color, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    // The colour goes into the pixmap itself, drawn at the row's pixel ratio so that 14 by 14
    // stays sharp on dense screens.
    icon->setPixmap(
        tintedPixmap(platform::symbolIcon(symbol), QSize(14, 14), row->devicePixelRatioF(), color));
    // Aligned to the top so that the symbol stays beside the first line when the text takes
    // several.
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = plainLabel(text, row);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 1);
    return row;
}

// The page's width, and what the screen keeps free above and below it.
constexpr int pageWidth = 600;
constexpr int screenMargin = 160;
// Bounds for the page's maximum height: a small screen does not push it below 360, and a tall one
// does not raise it above 560.
constexpr int smallestMaximum = 360;
constexpr int largestMaximum = 560;

}  // namespace

// Without a known screen height the largest maximum is used.
int SettingsPageHeight::maximumFor(std::optional<int> availableHeight) {
    if (!availableHeight) {
        return largestMaximum;
    }
    // The margin is the total for both sides. 600 available gives 440; 500 would give 340 and is
    // raised to 360; 1000 would give 840 and is cut to 560.
    return std::clamp(*availableHeight - screenMargin, smallestMaximum, largestMaximum);
}

// Keeps the greatest height reported so far. Heights of 1 or less, as an unfinished layout may
// give, are ignored, and so are smaller ones: the page does not shrink when a section hides or a
// note gets shorter, and repeated calls from fitHeight() settle.
void SettingsPageHeight::report(double formHeight) {
    if (formHeight > 1 && formHeight > m_ideal) {
        m_ideal = formHeight;
    }
}

// Gives no value until a usable height has been reported, so the caller can leave the page's size
// alone.
std::optional<int> SettingsPageHeight::height(int maximum) const {
    if (m_ideal <= 0) {
        return std::nullopt;
    }
    // Rounded up so that a fraction of a pixel does not cut off the last row. An ideal of 480.2
    // with a maximum of 560 gives 481; an ideal of 700 gives 560.
    return static_cast<int>(std::ceil(std::min<double>(maximum, m_ideal)));
}

// An unknown height counts as scrolling, so content stays reachable before the first report. With
// a maximum of 560, an ideal of 560 does not scroll and one of 561 does.
bool SettingsPageHeight::scrolls(int maximum) const {
    return !(m_ideal > 0 && maximum >= m_ideal);
}

ExternalToolsSettingsView::ExternalToolsSettingsView(store::RepositoryStore& store, Actions actions,
                                                     QWidget* parent)
    : QWidget(parent),
      m_store(&store),
      m_actions(std::move(actions)),
      m_gitSettings(new GitExecutableSettingsModel(store, this)) {
    setObjectName(QStringLiteral("settings"));
    // Read from m_actions, because the parameter was moved from in the initializer list. The
    // callback is in place before showEvent() starts the search for git executables.
    m_gitSettings->isGitWorkRunning = m_actions.isGitWorkRunning;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Must be set before the event filter goes onto the form: creating the form's layout already
    // sends the form an event, and eventFilter() dereferences m_scroll.
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The fixed width is what lets fitHeight() work out the height of wrapped text from pageWidth
    // alone.
    scroll->setFixedWidth(pageWidth);
    auto* form = new QWidget(scroll);
    form->installEventFilter(this);
    m_form = new QVBoxLayout(form);
    m_form->setContentsMargins(20, 20, 20, 20);
    m_form->setSpacing(14);
    scroll->setWidget(form);
    outer->addWidget(scroll);
    settings::BackgroundSyncedSettings& defaults = store.preferencesDefaults();

    // section() appends to the form, so the order of these calls is the order on the page.
    buildUpdatesSection();

    // A screenshot shows only what every installation has, so the shot never varies with the
    // machine it was taken on.
    const bool screenshot = store::isScreenshotMode(defaults);
    QGroupBox* refresh = section(LocalizedText::refreshTitle());
    refresh->setVisible(!screenshot);
    m_automaticRefresh =
        new QCheckBox(LocalizedText::forAction(LocalizedText::refreshEnabled()), refresh);
    // Set before the signal is connected, so that loading the value neither writes it back nor
    // announces it.
    m_automaticRefresh->setChecked(
        store::boolPreference(defaults, store::automaticRefreshKey, true));
    refresh->layout()->addWidget(m_automaticRefresh);
    refresh->layout()->addWidget(noteLabel(LocalizedText::refreshHelp(), refresh));
    connect(m_automaticRefresh, &QCheckBox::toggled, this, [this](bool enabled) {
        if (!m_store) {
            return;
        }
        // The preference is written before the notification goes out, so a listener that reads it
        // again finds the new value. This page receives the notification too.
        m_store->preferencesDefaults().setValue(QLatin1String(store::automaticRefreshKey), enabled);
        emit store::StoreNotifications::shared().automaticRefreshDidChange(enabled);
    });

    QGroupBox* appearance = section(LocalizedText::appearanceSection());
    // Values and titles pair up by position. "system" has to stay first, because showEvent()
    // selects button 0 for it.
    m_appearance = segments(
        appearance, {QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")},
        {LocalizedText::appearanceFollowSystem(), LocalizedText::appearanceLight(),
         LocalizedText::appearanceDark()},
        appearanceModeKey);

    QGroupBox* language = section(LocalizedText::languageSection());
    // With a null key, segments() still selects the stored language but connects nothing that
    // writes a new one; the handler below takes that part.
    m_language = segments(
        language,
        {QStringLiteral("system"), QStringLiteral("english"), QStringLiteral("simplifiedChinese"),
         QStringLiteral("traditionalChinese")},
        {LocalizedText::languageSystem(), LocalizedText::languageEnglish(),
         LocalizedText::languageSimplifiedChinese(), LocalizedText::languageTraditionalChinese()},
        nullptr);
    QLabel* restartHint = noteLabel(LocalizedText::languageRestartHint(), language);
    restartHint->setVisible(!screenshot);
    language->layout()->addWidget(restartHint);
    connect(m_language, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        const QString raw = button->property("rawValue").toString();
        // buttonClicked also fires for a click on the segment already selected. Comparing with the
        // stored value keeps such a click from reporting a change of language.
        if (!m_store || m_store->preferencesDefaults()
                                .value(QLatin1String(appLanguageKey), QStringLiteral("system"))
                                .toString() == raw) {
            return;
        }
        if (m_actions.languageChanged) {
            m_actions.languageChanged(raw);
        }
    });

    buildGitSection();
    buildSSHSection();

    QGroupBox* editor = section(LocalizedText::externalEditor());
    editor->setVisible(!screenshot);
    auto* presetRow = new QFormLayout();
    m_editorPreset = new ComboBox(editor);
    m_editorPreset->setObjectName(QStringLiteral("settings.editorPreset"));
    for (const ExternalEditorPreset preset : ExternalToolSettings::offeredPresets()) {
        const QString title = presetTitle(preset);
        // A preset that is not installed stays on offer and only its title says so, which means a
        // stored choice can still be found and shown. The raw value travels as item data,
        // independent of the translated title.
        m_editorPreset->addItem(ExternalToolSettings::isInstalled(preset)
                                    ? title
                                    : LocalizedText::externalNotInstalled(title),
                                presetRawValue(preset));
    }
    presetRow->addRow(LocalizedText::externalApplication(), m_editorPreset);
    static_cast<QVBoxLayout*>(editor->layout())->addLayout(presetRow);
    m_customEditor = new QWidget(editor);
    auto* customLayout = new QVBoxLayout(m_customEditor);
    customLayout->setContentsMargins(0, 0, 0, 0);
    editor->layout()->addWidget(m_customEditor);
    // Needs the filled combo box and m_customEditor, so it comes after both.
    refreshEditorFields();
    // activated fires for a choice by the user and not for setCurrentIndex(), so
    // refreshEditorFields() can set the index without writing the preference again.
    connect(m_editorPreset, &QComboBox::activated, this, [this](int index) {
        if (m_store) {
            m_store->preferencesDefaults().setValue(QLatin1String(store::externalEditorPresetKey),
                                                    m_editorPreset->itemData(index));
        }
        refreshEditorFields();
    });
    // addToolFields() wants a group box with a QVBoxLayout. This flat one supplies it inside
    // m_customEditor, whose visibility then switches both fields together.
    auto* customGroup = new QGroupBox(m_customEditor);
    customGroup->setFlat(true);
    customGroup->setLayout(new QVBoxLayout());
    customLayout->addWidget(customGroup);
    addToolFields(customGroup, &m_editorExecutable, &m_editorArguments,
                  store::externalEditorExecutableKey, store::externalEditorArgumentsKey,
                  QStringLiteral("{file}"));

    QGroupBox* diff = section(LocalizedText::externalDiffTool());
    diff->setVisible(!screenshot);
    // The last argument is the text shown while nothing is stored, one argument to a line. The
    // "--" ends git's options, so a file name that begins with a dash is still taken as a path.
    addToolFields(diff, &m_diffExecutable, &m_diffArguments, store::externalDiffExecutableKey,
                  store::externalDiffArgumentsKey,
                  QStringLiteral("difftool\n--no-prompt\n--\n{file}"));
    QGroupBox* merge = section(LocalizedText::externalMergeTool());
    merge->setVisible(!screenshot);
    addToolFields(merge, &m_mergeExecutable, &m_mergeArguments, store::externalMergeExecutableKey,
                  store::externalMergeArgumentsKey,
                  QStringLiteral("mergetool\n--no-prompt\n--\n{file}"));
    // Takes up spare height at the end, so the group boxes keep their natural size.
    m_form->addStretch(1);

    connect(m_gitSettings, &GitExecutableSettingsModel::changed, this,
            &ExternalToolsSettingsView::refreshGitSection);
    // Only the properties that feed the git and SSH sections cause a redraw. isMutating and
    // isRefreshing are among them so that the busy state of the git controls is read again when
    // the store starts or finishes work.
    connect(&store, &store::RepositoryStore::changed, this, [this](store::StoreProperty property) {
        switch (property) {
            case store::StoreProperty::gitExecutable:
            case store::StoreProperty::isChangingGitExecutable:
            case store::StoreProperty::detectedGitRuntimeState:
            case store::StoreProperty::isMutating:
            case store::StoreProperty::isRefreshing:
                refreshGitSection();
                break;
            case store::StoreProperty::sshDirectoryPath:
            case store::StoreProperty::hasSSHDirectoryAccess:
                refreshSSHSection();
                break;
            default:
                break;
        }
    });
    connect(&store::StoreNotifications::shared(),
            &store::StoreNotifications::automaticRefreshDidChange, this, [this](bool enabled) {
                // Without the blocker, a notification that flips this box would fire toggled, and
                // the preference would be written and the notification sent a second time.
                const QSignalBlocker blocker(m_automaticRefresh);
                m_automaticRefresh->setChecked(enabled);
            });
    // Fills the git section for the first time, before the height is measured, so that its rows
    // count towards it.
    refreshGitSection();
    fitHeight();
}

// Runs at each showing. The SSH state and the height are read again every time, while the search
// for git executables happens once per view.
void ExternalToolsSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshSSHSection();
    fitHeight();
    if (m_store && store::isScreenshotMode(m_store->preferencesDefaults())) {
        // Screenshot mode writes "system" into the preferences themselves, not just into the
        // controls. Checking button 0 does not fire buttonClicked, so the appearance control has
        // to be set here separately from its preference.
        settings::BackgroundSyncedSettings& defaults = m_store->preferencesDefaults();
        defaults.setValue(QLatin1String(appearanceModeKey), QStringLiteral("system"));
        defaults.setValue(QLatin1String(store::externalEditorPresetKey), QStringLiteral("system"));
        m_appearance->button(0)->setChecked(true);
        refreshEditorFields();
        // The window gives its first control the focus when it is activated, which may come
        // after this: the focus is taken away again after each activation.
        window()->installEventFilter(this);
        // Covers a window that is already active and gets no further activation. Showing the page
        // again does not stack filters, since Qt moves a filter that is already installed instead
        // of adding it twice.
        clearFocusLater();
    }
    if (!m_discovered) {
        // Set before the call, so that another show event arriving during the search does not
        // start a second one.
        m_discovered = true;
        m_gitSettings->discoverCandidates();
    }
}

// Watches the form at all times and the window only in screenshot mode. It just observes: the base
// class result is returned, so the events still reach their receivers.
bool ExternalToolsSettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowActivate) {
        clearFocusLater();
    }
    // A section that appears, or a text that wraps onto one more line, changes the form's height.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return QWidget::eventFilter(watched, event);
}

// Measures the form, reports the height and applies the result within what the screen allows. It
// needs m_scroll and m_form, and runs at the end of construction, on showing and on each layout
// request of the form.
void ExternalToolsSettingsView::fitHeight() {
    QWidget* form = m_scroll->widget();
    // A visible scroll bar takes width from the form, which can wrap text onto more lines.
    // isVisibleTo() answers for the bar itself even while the window is still hidden, as it is
    // during construction.
    const int width = pageWidth - (m_scroll->verticalScrollBar()->isVisibleTo(m_scroll)
                                       ? m_scroll->verticalScrollBar()->sizeHint().width()
                                       : 0);
    // Wrapped labels make the height depend on the width. The plain size hint ignores the actual
    // width, so it serves only when nothing in the form wraps.
    m_height.report(m_form->hasHeightForWidth() ? m_form->totalHeightForWidth(width)
                                                : form->sizeHint().height());
    // Qt returns null when there is no screen; maximumFor() then falls back to its largest value.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int maximum = SettingsPageHeight::maximumFor(
        screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt);
    // Without a usable height so far, the scroll area keeps the size it has.
    if (const std::optional<int> height = m_height.height(maximum)) {
        m_scroll->setFixedHeight(*height);
    }
    // When the whole form fits, the bar is switched off outright, so it cannot appear for a
    // moment, narrow the form and wrap the text anew.
    m_scroll->setVerticalScrollBarPolicy(m_height.scrolls(maximum) ? Qt::ScrollBarAsNeeded
                                                                   : Qt::ScrollBarAlwaysOff);
}

// No control of a screenshot shows the focus.
void ExternalToolsSettingsView::clearFocusLater() {
    // A zero timer runs after the events being handled now, and so after the window has given its
    // first control the focus. With this as the context object, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* focused = window()->focusWidget()) {
            focused->clearFocus();
        }
    });
}

// Lists the group boxes from top to bottom, hidden ones included. The closing stretch has no
// widget, and qobject_cast passes its null through, so it is left out.
QList<QGroupBox*> ExternalToolsSettingsView::sections() const {
    QList<QGroupBox*> boxes;
    for (int index = 0; index < m_form->count(); ++index) {
        if (auto* box = qobject_cast<QGroupBox*>(m_form->itemAt(index)->widget())) {
            boxes << box;
        }
    }
    return boxes;
}

// The box always gets a QVBoxLayout. The static_casts elsewhere in this class rely on that,
// because QLayout itself has no addLayout().
QGroupBox* ExternalToolsSettingsView::section(const QString& title) {
    auto* box = new QGroupBox(title, this);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(6);
    m_form->addWidget(box);
    return box;
}

// Makes a row of buttons of which one can be selected. Each button's id is its index and its raw
// value is kept as a property. Both lists must have the same length, as titles is indexed by the
// positions of rawValues.
QButtonGroup* ExternalToolsSettingsView::segments(QGroupBox* section, const QStringList& rawValues,
                                                  const QStringList& titles, const char* key) {
    auto* group = new QButtonGroup(section);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    const QString stored = key ? m_store->preferencesDefaults()
                                     .value(QLatin1String(key), QStringLiteral("system"))
                                     .toString()
                               : m_store->preferencesDefaults()
                                     .value(QLatin1String(appLanguageKey), QStringLiteral("system"))
                                     .toString();
    for (qsizetype index = 0; index < rawValues.size(); ++index) {
        auto* button = new QPushButton(LocalizedText::forAction(titles[index]), section);
        button->setCheckable(true);
        button->setProperty("rawValue", rawValues[index]);
        // A stored value that is none of these leaves every segment unselected.
        button->setChecked(rawValues[index] == stored);
        group->addButton(button, static_cast<int>(index));
        row->addWidget(button);
    }
    row->addStretch(1);
    group->setExclusive(true);
    static_cast<QVBoxLayout*>(section->layout())->addLayout(row);
    if (key) {
        // The handler keeps its own copy of the key, so it does not depend on how long the
        // caller's pointer stays valid.
        const QString settingKey = QLatin1String(key);
        connect(group, &QButtonGroup::buttonClicked, this,
                [this, settingKey](QAbstractButton* button) {
                    if (m_store) {
                        m_store->preferencesDefaults().setValue(settingKey,
                                                                button->property("rawValue"));
                    }
                });
    }
    return group;
}

// Adds a program field and an argument field to the section and returns both through the pointers.
// The section must have a QVBoxLayout, and m_store must be set, since it is used here without a
// test.
void ExternalToolsSettingsView::addToolFields(QGroupBox* section, QLineEdit** executable,
                                              QPlainTextEdit** arguments, const char* executableKey,
                                              const char* argumentsKey,
                                              const QString& defaultArguments) {
    settings::BackgroundSyncedSettings& defaults = m_store->preferencesDefaults();
    auto* rows = new QFormLayout();
    *executable = new QLineEdit(defaults.value(QLatin1String(executableKey)).toString(), section);
    rows->addRow(LocalizedText::externalExecutable(), *executable);
    static_cast<QVBoxLayout*>(section->layout())->addLayout(rows);
    section->layout()->addWidget(noteLabel(LocalizedText::externalArguments(), section));
    *arguments = new QPlainTextEdit(section);
    (*arguments)
        ->setPlainText(defaults.value(QLatin1String(argumentsKey), defaultArguments).toString());
    (*arguments)->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    (*arguments)->setMinimumHeight(90);
    (*arguments)->setAccessibleName(LocalizedText::externalArguments());
    section->layout()->addWidget(*arguments);
    // Exactly what is typed, on every keystroke.
    const QString executableSetting = QLatin1String(executableKey);
    const QString argumentsSetting = QLatin1String(argumentsKey);
    // The handlers use the widgets themselves rather than the caller's pointers to pointers, which
    // are needed only during this call.
    QLineEdit* field = *executable;
    QPlainTextEdit* editor = *arguments;
    // textEdited fires for typing and not for setText(), so only the user's input is stored.
    connect(field, &QLineEdit::textEdited, this, [this, executableSetting](const QString& text) {
        if (m_store) {
            m_store->preferencesDefaults().setValue(executableSetting, text);
        }
    });
    // QPlainTextEdit has no signal for user edits alone. Connecting after setPlainText() keeps the
    // default text from being stored merely because the page was opened.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, argumentsSetting] {
        if (m_store) {
            m_store->preferencesDefaults().setValue(argumentsSetting, editor->toPlainText());
        }
    });
}

// Brings the combo box and the custom fields in line with the stored preset. It writes nothing, so
// calling it repeatedly does no harm.
void ExternalToolsSettingsView::refreshEditorFields() {
    const QString stored = m_store ? m_store->preferencesDefaults()
                                         .value(QLatin1String(store::externalEditorPresetKey),
                                                QStringLiteral("system"))
                                         .toString()
                                   : QString();
    // findData() gives -1 for a value that is not on offer, and index -1 leaves the combo box
    // without a selection instead of showing a wrong one.
    m_editorPreset->setCurrentIndex(m_editorPreset->findData(stored));
    // Only exactly "custom" shows the fields.
    m_customEditor->setVisible(stored == u"custom");
}

// Creates the lasting controls only. The paths, the enabled state and the detail rows come from
// refreshGitSection(), which the constructor calls later.
void ExternalToolsSettingsView::buildGitSection() {
    m_git = section(LocalizedText::gitRuntimeExecutable());
    m_gitPicker = new ComboBox(m_git);
    m_gitPicker->setObjectName(QStringLiteral("settings.gitExecutable"));
    m_gitPicker->setAccessibleName(LocalizedText::gitRuntimeExecutable());
    m_git->layout()->addWidget(m_gitPicker);
    // As activated is for user choices only, refilling the list in refreshGitSection() does not
    // select an executable by itself.
    connect(m_gitPicker, &QComboBox::activated, this,
            [this](int index) { m_gitSettings->select(m_gitPicker->itemData(index).toString()); });
    m_chooseGit = new QPushButton(
        platform::symbolIcon(QStringLiteral("folder")),
        LocalizedText::forAction(LocalizedText::gitRuntimeChooseExecutable()), m_git);
    connect(m_chooseGit, &QPushButton::clicked, this, [this] {
        if (!m_actions.chooseGitExecutable) {
            return;
        }
        // No path means nothing was chosen, and the current executable stays as it is.
        if (const std::optional<QString> path = m_actions.chooseGitExecutable()) {
            m_gitSettings->chooseExecutableAt(*path);
        }
    });
    auto* chooseRow = new QHBoxLayout();
    chooseRow->addWidget(m_chooseGit);
    chooseRow->addStretch(1);
    static_cast<QVBoxLayout*>(m_git->layout())->addLayout(chooseRow);
    // The detail rows live in a widget of their own, so refreshGitSection() can empty its layout
    // without touching the picker and the button.
    m_gitDetails = new QWidget(m_git);
    m_gitDetailLayout = new QVBoxLayout(m_gitDetails);
    m_gitDetailLayout->setContentsMargins(0, 0, 0, 0);
    m_git->layout()->addWidget(m_gitDetails);
}

// The search goes through all levels, so texts inside verdict rows are found, while their icon
// labels have no text and are skipped. The order is that of the object tree, not the layout: the
// resolved path is created before its title and so comes before it.
QStringList ExternalToolsSettingsView::gitDetailTexts() const {
    QStringList texts;
    for (QLabel* label : m_gitDetails->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// Redraws the whole section from the model and the store. The detail rows are thrown away and
// built again each time, which spares tracking which of them the last state had shown.
void ExternalToolsSettingsView::refreshGitSection() {
    if (!m_store) {
        return;
    }
    const GitExecutableSettingsModel& model = *m_gitSettings;
    {
        // Clearing and refilling changes the current index on the way; blocked signals keep these
        // steps from looking like changes.
        const QSignalBlocker blocker(m_gitPicker);
        m_gitPicker->clear();
        for (const QString& path : model.discoveredPaths()) {
            m_gitPicker->addItem(path, path);
        }
        // A selection that is not among the discovered paths gives -1, which leaves the picker
        // blank.
        m_gitPicker->setCurrentIndex(m_gitPicker->findData(model.selection()));
    }
    const bool busy = model.isBusy();
    m_gitPicker->setEnabled(!busy);
    m_chooseGit->setEnabled(!busy);
    const QString reason = busy ? LocalizedText::gitRuntimeBusy() : QString();
    // When nothing is busy the reason is empty, and setting an empty tip removes the earlier one.
    m_gitPicker->setToolTip(reason);
    m_chooseGit->setToolTip(reason);

    // takeAt() hands the item over to the caller, so each item and its widget must be deleted
    // here.
    while (QLayoutItem* item = m_gitDetailLayout->takeAt(0)) {
        // A nested layout is its own layout item. It is deleted once, as rows, and the continue
        // keeps the deletion below from hitting it again. Deleting a layout does not delete its
        // widgets, hence the inner loop.
        if (QLayout* rows = item->layout()) {
            // A form layout warns when asked for an item it does not have.
            while (rows->count() > 0) {
                QLayoutItem* row = rows->takeAt(0);
                delete row->widget();
                delete row;
            }
            delete rows;
            continue;
        }
        delete item->widget();
        delete item;
    }
    // An empty list counts as unavailable whatever state the store reports.
    const bool unavailable =
        m_store->detectedGitRuntimeState().state() == client::GitRuntimeState::Case::unavailable ||
        model.discoveredPaths().isEmpty();
    // Only the picker is hidden. The choose button stays, so the user can still point to an
    // executable.
    m_gitPicker->setVisible(!unavailable);
    const QPalette palette = this->palette();
    const QColor secondary = colorFor(ColorRole::secondary, palette);
    if (unavailable) {
        m_gitDetailLayout->addWidget(verdict(QStringLiteral("exclamationmark.triangle"),
                                             LocalizedText::gitRuntimeUnavailable(), secondary,
                                             m_gitDetails));
        m_gitDetailLayout->addWidget(
            noteLabel(LocalizedText::gitRuntimeUnavailableDescription(), m_gitDetails));
        return;
    }
    // Path, version and package differ between machines, so a screenshot stops at the controls.
    if (store::isScreenshotMode(m_store->preferencesDefaults())) {
        return;
    }
    // The reason the controls above are disabled, said where it is seen, not only as a tip.
    if (busy && !m_store->isChangingGitExecutable() && !model.isActivating()) {
        QLabel* reasonNote = noteLabel(reason, m_gitDetails);
        reasonNote->setObjectName(QStringLiteral("settings.gitBusyReason"));
        m_gitDetailLayout->addWidget(reasonNote);
    }
    // Earlier results are left out while a check or change is under way. If the model is busy and
    // merely checking, both the reason above and this note appear; during a change or an
    // activation only this note does.
    if (m_store->isChangingGitExecutable() || model.isActivating() || model.isChecking()) {
        m_gitDetailLayout->addWidget(noteLabel(LocalizedText::gitRuntimeChecking(), m_gitDetails));
        return;
    }
    if (const auto& runtime = model.candidateRuntime()) {
        auto* rows = new QFormLayout();
        QLabel* path = plainLabel(QString::fromStdString(runtime->executable), m_gitDetails);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        rows->addRow(plainLabel(LocalizedText::gitRuntimeResolvedPath(), m_gitDetails), path);
        rows->addRow(plainLabel(LocalizedText::gitRuntimeVersion(), m_gitDetails),
                     plainLabel(QString::fromStdString(runtime->version), m_gitDetails));
        // Linux has no code signatures: the row tells what was checked, and by whom the file
        // was installed when the package manager knows.
        if (const auto& signature = model.candidateSignature()) {
            const bool passed = signature->status == client::ExecutableSignatureInfo::Status::valid;
            rows->addRow(
                plainLabel(LocalizedText::gitRuntimeCodeSignature(), m_gitDetails),
                verdict(
                    passed ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"),
                    passed ? LocalizedText::gitRuntimeExecutableChecked()
                           : LocalizedText::gitRuntimeSignatureInvalid(signature->statusCode),
                    passed ? secondary : systemRed(), m_gitDetails));
            // The package row appears only when an owner is known, and only below a signature
            // result.
            if (signature->owningPackage) {
                rows->addRow(
                    plainLabel(LocalizedText::gitRuntimePackage(), m_gitDetails),
                    plainLabel(QString::fromStdString(*signature->owningPackage), m_gitDetails));
            }
        }
        m_gitDetailLayout->addLayout(rows);
        // At most one verdict follows the rows: too old a version, or the executable in use. A
        // compatible candidate that differs from the store's executable gets neither.
        if (!runtime->isCompatible) {
            m_gitDetailLayout->addWidget(
                verdict(QStringLiteral("exclamationmark.triangle"),
                        LocalizedText::gitRuntimeIncompatibleDescription(
                            QString::fromStdString(runtime->version),
                            QString::fromStdString(runtime->minimumVersion)),
                        systemOrange(), m_gitDetails));
        } else if (m_store->gitExecutable() == QString::fromStdString(runtime->executable)) {
            m_gitDetailLayout->addWidget(verdict(QStringLiteral("checkmark.circle"),
                                                 LocalizedText::gitRuntimeActive(), secondary,
                                                 m_gitDetails));
        }
    }
    // Kept outside the block above, so an error is shown even when there is no candidate to
    // describe.
    if (const auto& error = model.validationError()) {
        m_gitDetailLayout->addWidget(
            verdict(QStringLiteral("exclamationmark.triangle"), *error, systemRed(), m_gitDetails));
    }
}

// Only a sandboxed program needs the user's leave to read ~/.ssh; elsewhere git reads it as the
// user's own programs do, and the section is not there.
void ExternalToolsSettingsView::buildSSHSection() {
    // The widgets are created on every system and refreshSSHSection() decides whether the section
    // is visible, so no pointer needs a test there.
    m_ssh = section(LocalizedText::sshDirectoryAccess());
    m_sshNote = plainLabel(QString(), m_ssh);
    // A callout: a point smaller than the body text.
    m_sshNote->setFont(textFont(TextStyle::row));
    QPalette secondary = m_sshNote->palette();
    secondary.setColor(QPalette::WindowText, colorFor(ColorRole::secondary, secondary));
    m_sshNote->setPalette(secondary);
    m_ssh->layout()->addWidget(m_sshNote);

    // The path and its title share a widget, so one setVisible() hides both. The status row below
    // does the same for its icon and text.
    m_sshPathRow = new QWidget(m_ssh);
    auto* pathRow = new QFormLayout(m_sshPathRow);
    pathRow->setContentsMargins(0, 0, 0, 0);
    m_sshPath = plainLabel(QString(), m_sshPathRow);
    m_sshPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathRow->addRow(plainLabel(LocalizedText::sshAuthorizedPath(), m_sshPathRow), m_sshPath);
    m_ssh->layout()->addWidget(m_sshPathRow);

    m_sshStatusRow = new QWidget(m_ssh);
    auto* statusRow = new QHBoxLayout(m_sshStatusRow);
    statusRow->setContentsMargins(0, 0, 0, 0);
    m_sshStatusIcon = new QLabel(m_sshStatusRow);
    statusRow->addWidget(m_sshStatusIcon, 0, Qt::AlignTop);
    m_sshStatus = plainLabel(QString(), m_sshStatusRow);
    statusRow->addWidget(m_sshStatus, 1);
    m_ssh->layout()->addWidget(m_sshStatusRow);

    auto* buttons = new QHBoxLayout();
    m_authorizeSSH =
        new QPushButton(LocalizedText::forAction(LocalizedText::sshAuthorizeDirectory()), m_ssh);
    buttons->addWidget(m_authorizeSSH, 0, Qt::AlignVCenter);
    m_revokeSSH =
        new QPushButton(LocalizedText::forAction(LocalizedText::sshRevokeDirectory()), m_ssh);
    // The button that takes the access away is marked as the destructive one.
    QPalette destructive = m_revokeSSH->palette();
    destructive.setColor(QPalette::ButtonText, systemRed());
    m_revokeSSH->setPalette(destructive);
    buttons->addWidget(m_revokeSSH, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    static_cast<QVBoxLayout*>(m_ssh->layout())->addLayout(buttons);
    // The store asks for the folder and publishes what it then holds.
    connect(m_authorizeSSH, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->authorizeSSHDirectory();
        }
    });
    connect(m_revokeSSH, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->revokeSSHDirectoryAccess();
        }
    });
    refreshSSHSection();
}

// Three states are told apart. Without a path, the path, the status and the revoke button are
// hidden. With a path and access, the seal is shown. With a path but no access, an orange warning
// says that access has expired, and revoking stays possible.
void ExternalToolsSettingsView::refreshSSHSection() {
    if (!m_store) {
        return;
    }
    m_ssh->setVisible(store::isSandboxed());
    // A screenshot shows the same words in every language.
    m_sshNote->setText(
        store::isScreenshotMode(m_store->preferencesDefaults())
            ? QStringLiteral("Authorize ~/.ssh once for SSH remotes. Private keys stay on disk.")
            : LocalizedText::sshDirectoryHelp());
    const std::optional<QString>& path = m_store->sshDirectoryPath();
    m_sshPathRow->setVisible(path.has_value());
    m_sshStatusRow->setVisible(path.has_value());
    m_revokeSSH->setVisible(path.has_value());
    m_sshPath->setText(path.value_or(QString()));
    const bool authorized = m_store->hasSSHDirectoryAccess();
    // One colour serves both the icon and the text of the status, so the two change together.
    const QColor color = authorized ? colorFor(ColorRole::secondary, palette())
                                    : colorFor(ColorRole::orange, palette());
    m_sshStatusIcon->setPixmap(
        tintedPixmap(platform::symbolIcon(authorized ? QStringLiteral("checkmark.seal")
                                                     : QStringLiteral("exclamationmark.triangle")),
                     QSize(14, 14), devicePixelRatioF(), color));
    m_sshStatus->setText(authorized ? LocalizedText::sshDirectoryAuthorized()
                                    : LocalizedText::sshDirectoryAccessExpired());
    QPalette statusPalette = m_sshStatus->palette();
    statusPalette.setColor(QPalette::WindowText, color);
    m_sshStatus->setPalette(statusPalette);
}

// Updates come from the system's packages unless an update feed and its signing key are
// configured.
void ExternalToolsSettingsView::buildUpdatesSection() {
    CorvaneUpdater& updater = CorvaneUpdater::shared();
    // Started before the section is filled, so that the first refresh below reads the updater's
    // state after this attempt.
    updater.startIfConfigured();
    m_updates = section(LocalizedText::updateTitle());
    m_automaticUpdates = new QCheckBox(LocalizedText::updateAutomaticChecks(), m_updates);
    m_updates->layout()->addWidget(m_automaticUpdates);
    m_checkForUpdates = new QPushButton(LocalizedText::updateCheck(), m_updates);
    m_updates->layout()->addWidget(m_checkForUpdates);
    m_updatesNote = noteLabel(QString(), m_updates);
    m_updates->layout()->addWidget(m_updatesNote);
    // The box shows the updater's setting only as the updater reports it back.
    connect(m_automaticUpdates, &QCheckBox::clicked, this, [this](bool enabled) {
        // The click has already flipped the box, so it is put back before the updater is asked.
        // Example: an unchecked box is clicked, enabled is true, the box returns to unchecked, and
        // it turns checked when refreshUpdatesSection() reads true. Undoing it after the call
        // could overwrite an answer that came at once. setChecked() does not fire clicked, so this
        // does not loop.
        m_automaticUpdates->setChecked(!enabled);
        CorvaneUpdater::shared().setAutomaticChecks(enabled);
    });
    connect(m_checkForUpdates, &QPushButton::clicked, this,
            [] { CorvaneUpdater::shared().checkForUpdates(); });
    // The updater is shared, so the connection names this page as receiver; Qt removes it when the
    // page is destroyed.
    connect(&updater, &CorvaneUpdater::changed, this,
            &ExternalToolsSettingsView::refreshUpdatesSection);
    // A hidden section is still fully built, so a later change signal from the updater finds its
    // widgets.
    m_updates->setVisible(!store::isSandboxed() &&
                          !store::isScreenshotMode(m_store->preferencesDefaults()));
    refreshUpdatesSection();
}

void ExternalToolsSettingsView::refreshUpdatesSection() {
    const CorvaneUpdater& updater = CorvaneUpdater::shared();
    m_automaticUpdates->setChecked(updater.automaticallyChecksForUpdates());
    // A configuration error locks the automatic setting and takes the place of the restart hint in
    // the note. The button follows canCheckForUpdates() instead, which is asked separately.
    m_automaticUpdates->setEnabled(!updater.configurationError().has_value());
    m_checkForUpdates->setEnabled(updater.canCheckForUpdates());
    m_updatesNote->setText(
        updater.configurationError().value_or(LocalizedText::updateRestartHint()));
}

}  // namespace corvane::views
