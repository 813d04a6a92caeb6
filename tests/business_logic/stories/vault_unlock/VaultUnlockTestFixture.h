#pragma once

// The fixture of the unlock story's tests: the Pro unlock fixture (vault 3 on
// the fake Pro server, in the vault list, its device key pair on disk) with
// the client holding no password, recording toasts, and a trail of what the
// screens' callbacks saw, in order. Every callback checks that
// unlockInProgress is set while it runs; the teardown checks that the flag is
// down and the loader hidden, whatever way the story ended.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/UnlockInProgress.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/vault_unlock/StoryOnSelectVaultForUnlock.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace unlockstorytest {

using namespace proenginetest;

class RecordingToasts final : public TessarynNotifications {
public:
    void show(Kind kind, const QString& text) override {
        EXPECT_TRUE(unlockInProgress());
        shown.push_back({kind, text});
    }
    std::vector<std::pair<Kind, QString>> shown;
};

// The text of a check's answer, for the trail.
inline QString checkText(const CheckPasswordResult& result) {
    if (std::holds_alternative<CheckPasswordSuccess>(result)) return QStringLiteral("success");
    if (std::holds_alternative<CheckPasswordFailed>(result)) return QStringLiteral("failed");
    if (const auto* blocked = std::get_if<CheckPasswordTemporized>(&result)) {
        return QStringLiteral("temporized ") + blocked->nextRetryDate.toIso8601();
    }
    const auto& error = std::get<CheckPasswordError>(result);
    return QStringLiteral("error ") +
           QString::fromStdString(error.exception() ? proapitest::errorClassName(error.exception()) : "none");
}

class UnlockStoryTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        engine->proApi()->clearMasterPassword();
        ServiceRegistry::instance().registerService<TessarynNotifications>(toasts);
        hideLoader();
        setUnlockInProgress(false);
    }

    void TearDown() override {
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        EXPECT_FALSE(unlockInProgress());
        ServiceRegistry::instance().unregisterService<TessarynNotifications>();
        ProUnlockTest::TearDown();
    }

    // A master-password dialog in which the user confirms each of `typed` in
    // turn (the dialog stays open while a check does not succeed) and closes
    // it when they run out.
    AskPassword dialog(std::vector<QString> typed) {
        return [this, typed](AskPasswordRequest request) { return playDialog(this, typed, std::move(request)); };
    }
    AskNewMasterPassword newPassword(std::optional<QString> chosen) {
        return [this, chosen](bool withSpecialCharacters) { return chooseNewPassword(this, chosen, withSpecialCharacters); };
    }

    // Runs the story for that vault with the recording callbacks.
    void unlock(const VaultPublicDescription& description, std::vector<QString> typed,
                std::optional<QString> chosen = std::nullopt) {
        wait(storyOnSelectVaultForUnlock(
            description, dialog(std::move(typed)), newPassword(std::move(chosen)),
            [this](int64_t index) { record(QStringLiteral("onPendingAuthorization %1").arg(index)); },
            [this](UiStoryOnSelectVaultForUnlockErrors error) {
                record(QStringLiteral("onError ") + toString(error));
                if (atError) atError();
            },
            [this] { record(QStringLiteral("onUnlocked")); }));
    }
    void unlockPro(std::vector<QString> typed = {}, std::optional<QString> chosen = std::nullopt) {
        unlock(descriptionAt(pro->serverUrl()), std::move(typed), std::move(chosen));
    }

    void record(const QString& entry) {
        EXPECT_TRUE(unlockInProgress()) << entry.toStdString();
        trail << entry;
    }

    // The toasts' texts, "error: <text>".
    QStringList toastTexts() const {
        QStringList texts;
        for (const auto& [kind, text] : toasts->shown) {
            texts << (kind == TessarynNotifications::Kind::error ? QStringLiteral("error: ") : QStringLiteral("other: ")) +
                         text;
        }
        return texts;
    }

    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    // The offline cache of what the server holds now.
    void cacheServerData() {
        wait(ProVaultOfflineCache::updateFullOfflineCache(true, false, pro->state().lastUpdatedAt,
                                                          pro->state().encryptedData, {}, kVaultIndex));
    }

    QStringList trail;
    std::vector<AskPasswordRequest> requests;
    // What the user types in the dialog that asks for the previous password
    // of unsent edits (recorded as "askPreviousPassword").
    std::vector<QString> previousPasswordsTyped;
    // Runs inside onError (what the user is told about has already happened).
    std::function<void()> atError;
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();

private:
    static QCoro::Task<std::optional<QString>> playDialog(UnlockStoryTest* test, std::vector<QString> typed,
                                                          AskPasswordRequest request) {
        const bool previous = request.forUnsentEditsUnderPreviousPassword;
        test->record(previous ? QStringLiteral("askPreviousPassword") : QStringLiteral("askPassword"));
        test->requests.push_back(request);
        if (previous) typed = test->previousPasswordsTyped;
        for (const QString& password : typed) {
            auto checking = request.onCheckPassword(password);
            const CheckPasswordResult result = co_await std::move(checking);
            test->record(QStringLiteral("check ") + checkText(result));
            if (std::holds_alternative<CheckPasswordSuccess>(result)) co_return password;
        }
        co_return std::nullopt;
    }
    static QCoro::Task<std::optional<QString>> chooseNewPassword(UnlockStoryTest* test, std::optional<QString> chosen,
                                                                 bool withSpecialCharacters) {
        test->record(QStringLiteral("askNewMasterPassword special=%1").arg(withSpecialCharacters));
        co_return chosen;
    }
};

}  // namespace unlockstorytest
