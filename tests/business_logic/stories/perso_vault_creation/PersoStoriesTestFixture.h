#pragma once

// The fixture of the personal-vault stories' tests: the creation fixture (the
// fake personal server with its one-time transfer routes, an empty vault
// list, device "laptop-a") with recording toasts, an empty transfer cache,
// the loader hidden and checked hidden again at the end, and a trail of what
// the screens' callbacks and dialogs saw, in order.
//
// Device A and device B are two vaults of this one data directory: A is made
// by the creation story (or its engine), B by the story under test.

#include "business_logic/stories/perso_vault/PersoVaultCreateTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/stories/perso_vault_creation/PersoVaultCreationStories.h"
#include "business_logic/stories/perso_vault_creation/PhysicalTransferStories.h"

#include "support/QtPrinters.h"

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace persostorytest {

class PersoStoryToasts final : public TessarynNotifications {
public:
    void show(Kind kind, const QString& text) override { shown.push_back({kind, text}); }
    std::vector<std::pair<Kind, QString>> shown;
};

// The class name of an error ("PhysicalTransferBadCode"); "none" for null.
inline QString errorName(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString result = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
        std::free(name);
        return result;
    } catch (...) {
        return QStringLiteral("non-standard error");
    }
}

// "success", "failed", "error <class>", "temporized".
inline QString checkText(const CheckPasswordResult& result) {
    if (std::holds_alternative<CheckPasswordSuccess>(result)) return QStringLiteral("success");
    if (std::holds_alternative<CheckPasswordFailed>(result)) return QStringLiteral("failed");
    if (const auto* error = std::get_if<CheckPasswordError>(&result)) {
        return QStringLiteral("error ") + errorName(error->exception());
    }
    return QStringLiteral("temporized");
}

class PersoStoriesTest : public creationtest::PersoVaultCreateFixture {
protected:
    void SetUp() override {
        PersoVaultCreateFixture::SetUp();
        PhysicalTransferStories::resetCacheForTests();
        ServiceRegistry::instance().registerService<TessarynNotifications>(toasts);
        hideLoader();
    }
    void TearDown() override {
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        PhysicalTransferStories::resetCacheForTests();
        ServiceRegistry::instance().unregisterService<TessarynNotifications>();
        PersoVaultCreateFixture::TearDown();
    }

    // Device A: a vault made by the creation story under that name (the
    // current vault afterwards), synchronised with the server.
    std::shared_ptr<PersoVaultEngine> createDeviceA(const QString& name = QStringLiteral("Perso A")) {
        testsupport::runTask(PersoVaultCreationStories::storyCreatePersoVault(
            name, [this](const QString& n) { trail << QStringLiteral("nameAlreadyUsed ") + n; },
            [this](const QString& n) { trail << QStringLiteral("created ") + n; },
            [this] { trail << QStringLiteral("openVault"); },
            [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
            [this] { trail << QStringLiteral("unexpectedError"); }));
        const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(currentVault().value()->index));
        testsupport::runTask(engine->launchDeviceSynchro());
        return engine;
    }

    // What a contact's device (or another device) leaves on the personal
    // server: the payload under two random parts; the code
    // "<transfer id>-<part 1>-<part 2>".
    QString leaveTransfer(const QString& payload, PhysicalDataTransferType type) {
        if (m_senderVaultId.isEmpty()) m_senderVaultId = fake.state().createVault(QStringLiteral("sender-code"));
        const QString part1 = TessarynPasswordGenerator::generateSecureRandomString(8);
        const QString part2 = TessarynPasswordGenerator::generateSecureRandomString(8);
        const QString encrypted =
            testsupport::runTask(TessarynCryptographyV2::encryptWithPassword(payload, part1 + part2, false));
        const auto api = ServiceRegistry::instance().get<TessarynApi>();
        const PhysicalDataTransferServerMetadata stored = testsupport::runTask(api->sendPhysicalTransferEncryptedData(
            encrypted, part1, type, m_senderVaultId, QStringLiteral("sender-code"), 1));
        return stored.syncId + QLatin1Char('-') + part1 + QLatin1Char('-') + part2;
    }

    // A password dialog in which the user confirms each of `typed` in turn
    // (it stays open while a check does not succeed) and closes it when they
    // run out.
    PersoVaultCreationStories::AskPasswordWithCheck dialog(std::vector<QString> typed) {
        return [this, typed](OnCheckPassword check) { return playDialog(this, typed, std::move(check)); };
    }

    std::size_t requestCount() { return fake.http().requests().size(); }
    std::size_t transferFetches() const { return fake.countOf(QStringLiteral("getEncryptedDataForOneTimeSync")); }

    QStringList trail;
    std::shared_ptr<PersoStoryToasts> toasts = std::make_shared<PersoStoryToasts>();

private:
    static QCoro::Task<std::optional<QString>> playDialog(PersoStoriesTest* test, std::vector<QString> typed,
                                                          OnCheckPassword check) {
        test->trail << QStringLiteral("askPassword");
        for (const QString& password : typed) {
            auto checking = check(password);
            const CheckPasswordResult result = co_await std::move(checking);
            test->trail << QStringLiteral("check ") + checkText(result);
            if (std::holds_alternative<CheckPasswordSuccess>(result)) co_return password;
        }
        co_return std::nullopt;
    }

    QString m_senderVaultId;
};

}  // namespace persostorytest
