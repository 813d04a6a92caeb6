#pragma once

// Recording fakes of the banner's and the define-password flow's stories:
// - RecordingEmergencyMessageBannerStories counts the toggles and flips the
//   expanded flag of the state it is given, as the story does;
// - ScriptedMasterPasswordStories runs storyDefineMasterPassword's callbacks
//   as scripted: it asks the new password (special characters as given),
//   then, when one came back, calls onSuccess or onError(error).

#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"
#include "gui/services/EmergencyMessageBannerStories.h"
#include "gui/services/MasterPasswordScreenStories.h"

#include <QStringList>

#include <exception>
#include <optional>

class RecordingEmergencyMessageBannerStories final : public EmergencyMessageBannerStories {
public:
    explicit RecordingEmergencyMessageBannerStories(ObservableValue<EmergencyMessageBannerState>* state = nullptr)
        : m_state(state) {}
    void toggleEmergencyMessageBanner() override {
        ++toggles;
        if (!m_state) return;
        EmergencyMessageBannerState next = m_state->value();
        next.isExpanded = !next.isExpanded;
        m_state->setValue(next);
    }
    int toggles = 0;

private:
    ObservableValue<EmergencyMessageBannerState>* m_state;
};

class ScriptedMasterPasswordStories final : public MasterPasswordScreenStories {
public:
    QCoro::Task<> storyDefineMasterPassword(MasterPasswordStories::OnException onError,
                                            MasterPasswordStories::Callback onSuccess,
                                            MasterPasswordStories::AskNewPasswordWithRule askNewPassword,
                                            MasterPasswordStories::Callback) override {
        calls.append(QStringLiteral("ask:") + (requireSpecialCharacters ? QStringLiteral("true") : QStringLiteral("false")));
        const std::optional<QString> password = co_await askNewPassword(requireSpecialCharacters);
        if (!password) co_return;
        calls.append(QStringLiteral("password:") + *password);
        if (fails) onError(error);
        else onSuccess();
    }

    bool requireSpecialCharacters = true;
    bool fails = false;
    std::exception_ptr error;
    QStringList calls;
};
