#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

namespace corvane::views::testing {

// The real window on a real repository, for the workspace pages and their sheets.
struct PageWindow {
    std::unique_ptr<windows::RepositoryWindow> window;

    explicit PageWindow(const std::filesystem::path& repository) {
        client::GitClient::Options options;
        options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
        window = std::make_unique<windows::RepositoryWindow>(
            options, QString::fromStdString(repository.string()));
        window->resize(1300, 820);
        window->show();
        window->activateWindow();
    }
    ~PageWindow() { window->closeNow(); }

    bool open() {
        return QTest::qWaitForWindowActive(window.get()) &&
               test::waitFor([&] { return idle() && window->content().isBuilt(); });
    }
    bool idle() { return settled(store()); }
    store::RepositoryStore& store() { return window->store(); }
    TabSheetHost& host() { return *window->content().sheets(); }

    // Shows the section as the sidebar does and answers its page once it is on screen.
    template <typename Page>
    Page* show(store::WorkspaceSection section) {
        store().selectWorkspaceSection(section);
        Page* page = nullptr;
        test::waitFor([&] {
            page = window->content().findChild<Page*>();
            return page && page->isVisible();
        });
        return page;
    }
    template <typename Sheet>
    Sheet* shown() {
        if (!test::waitFor(
                [&] { return qobject_cast<Sheet*>(host().sheet()) && host().showsSheet(); })) {
            return nullptr;
        }
        return qobject_cast<Sheet*>(host().sheet());
    }
    bool gone() {
        return test::waitFor([&] { return !host().showsSheet(); });
    }
    // Replaces the focused field's text as a person types.
    static void type(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            QTest::keyClicks(field, text);
        }
    }
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// Waits until the host has fitted its sheet to what the sheet now shows, which it does a turn of
// the event loop after the sheet's contents change, so that a picture shows the sheet as it is.
inline bool sheetFitted(TabSheetHost& host) {
    return test::waitFor([&] {
        QWidget* sheet = host.sheet();
        if (sheet == nullptr) {
            return true;
        }
        const int wanted = std::min(
            std::clamp(sheet->sizeHint().height(), sheet->minimumHeight(), sheet->maximumHeight()),
            host.height());
        return sheet->height() == wanted;
    });
}

inline QPushButton* buttonTitled(QWidget& sheet, const QString& title) {
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (button->text() == text::LocalizedText::forAction(title) && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace corvane::views::testing
