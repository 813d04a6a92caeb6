#pragma once

// The frame of the shared-vault screens' tests: a window holding a navigator
// with the vault list and the vault screen below, the recording sharing
// stories and toasts, and the screens opened by name through the ScreenFactory.

#include "gui/app/Navigator.h"
#include "gui/pages/vault/shared_vault/RecipientRows.h"
#include "gui/pages/vault/shared_vault/SharingScreens.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "support/RecordingErrorReporter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingSharingScreenStories.h"

#include <QAction>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace sharingtest {

class SharingScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        registerSharingScreens();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        navigator->push(new Route(QStringLiteral("VaultScreen")));
        guitest::showActive(*window, QSize(720, 640));
    }
    void TearDown() override {
        window.reset();
        testsupport::drainEvents();
    }

    // The screen of that name pushed through the ScreenFactory, as the menus push it.
    template <class Screen>
    Screen* open(ScreenName name, const QString& id, const QString& elementName) {
        Route* route = ScreenFactory::create(name,
                                             ScreenArguments().set("id", id).set("name", elementName));
        navigator->push(route);
        testsupport::drainEvents();
        return qobject_cast<Screen*>(route);
    }

    ConfirmationDialog* dialog() const { return qobject_cast<ConfirmationDialog*>(navigator->top()); }
    void answer(bool confirm) {
        ConfirmationDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(confirm ? shown->confirmButton() : shown->cancelButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }
    // The labels of a menu's entries, "-" for a divider, a disabled entry in brackets.
    static QStringList entriesOf(const ActionMenu* menu) {
        QStringList entries;
        if (!menu) return entries;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
                continue;
            }
            QString text = action->text();
            text.replace(QStringLiteral("&&"), QStringLiteral("&"));
            entries << (action->isEnabled() ? text : u'[' + text + u']');
        }
        return entries;
    }
    static void choose(ActionMenu* menu, const QString& label) {
        ASSERT_NE(menu, nullptr);
        QAction* entry = menu->entryLabelled(label);
        ASSERT_NE(entry, nullptr) << label.toStdString();
        entry->trigger();
        testsupport::drainEvents();
    }

    ScopedSharingScreenStories stories;
    ScopedControlFakes controls;
    ScopedRecordingReporter reporter;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

}  // namespace sharingtest
