#pragma once

// The frame of the trusted-contact screens' tests: a window holding a
// navigator whose routes stand for the vault list and the vault screen, the
// recording contact stories, the recording toasts, and a contact list put
// straight into the state the screens read.

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/AppDialogs.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingContactScreenStories.h"
#include "support/gui/RecordingControlFakes.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace contacttest {

// 2026-03-14 15:07 local time.
inline DateTimeValue expiry() { return *DateTimeValue::fromLocalFields(2026, 3, 14, 15, 7); }

inline const QString kCode = QStringLiteral("K7QM2ZTA-9XBV4RWE-HN3PLC8D");

// kCode, expiring at expiry().
inline PhysicalDataTransferDTO codeTransfer() {
    return PhysicalDataTransferDTO(QStringLiteral("K7QM2ZTA"), QStringLiteral("9XBV4RWE"), QStringLiteral("HN3PLC8D"),
                                   expiry());
}

struct ContactFlags {
    bool pending = false;
    bool hasMyData = false;
    bool iHaveHisData = false;
    bool hasMyPassword = false;
    bool iHaveHisPassword = false;
};

inline TrustedContactState contact(const QString& id, const QString& name, ContactFlags flags = {}) {
    TrustedContactState state;
    state.id = id;
    state.name = name;
    state.invitationPending = flags.pending;
    state.hasMyDataBackup = flags.hasMyData;
    state.iHaveHisDataBackup = flags.iHaveHisData;
    state.hasMyMasterPasswordBackup = flags.hasMyPassword;
    state.iHaveHisMasterPasswordBackup = flags.iHaveHisPassword;
    return state;
}

// The contact list and the vault name as the screens read them, emptied again afterwards.
class ScopedContactState {
public:
    ScopedContactState() { reset(); }
    ~ScopedContactState() { reset(); }
    static void set(std::vector<TrustedContactState> contacts) { trustedContactListState().setValue(std::move(contacts)); }
    static void setVaultName(const QString& name) { currentVaultNameState().setValue(name); }

private:
    static void reset() {
        trustedContactListState().setValue({});
        currentVaultNameState().setValue(QString());
    }
};

class ContactScreenTest : public ::testing::Test {
public:
    void SetUp() override {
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

    template <class T>
    T* pushed(T* route) {
        navigator->push(route);
        testsupport::drainEvents();
        return route;
    }
    ConfirmationDialog* dialog() const { return qobject_cast<ConfirmationDialog*>(navigator->top()); }
    void answer(bool confirm) {
        ConfirmationDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(confirm ? shown->confirmButton() : shown->cancelButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }
    // The story outcome that asks its confirmation and succeeds only on yes.
    static RecordingContactScreenStories::Outcome confirmedThen(std::function<void(RecordingContactScreenStories::Call&)> then) {
        return [then](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
            QCoro::Task<bool> asking = call.confirm();
            if (co_await std::move(asking)) then(call);
        };
    }
    QStringList toasts() const { return controls.toasts->shown; }

    ScopedContactScreenStories stories;
    ScopedControlFakes controls;
    ScopedContactState state;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

}  // namespace contacttest
