#pragma once

// The fake of the vault creation screens' stories: the personal vault names
// taken are `personalNames`; the Pro preconfiguration story records its
// calls and runs `preconfigOutcome` with its callbacks; the personal vault
// creation records each name and runs `createOutcome`, then waits for
// release() when `holdCreation` is set.

#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"

#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <memory>

#include <functional>

class RecordingVaultCreationStories final : public VaultCreationStories {
public:
    bool isVaultNameTaken(const QString& name) override { return personalNames.contains(name); }

    QCoro::Task<> storyCreateProVaultWithPreconfig(
        CreateProVaultStory::OnError onError, CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration,
        CreateProVaultStory::OnServerNotFound onServerNotFound, CreateProVaultStory::OnSuccess onSuccess) override {
        ++preconfigCalls;
        if (preconfigOutcome) {
            preconfigOutcome({std::move(onError), std::move(onDnsLookupFailure), std::move(onNoPreconfiguration),
                              std::move(onServerNotFound), std::move(onSuccess)});
        }
        co_return;
    }

    struct CreateCallbacks {
        PersoVaultCreationStories::OnName onNameAlreadyUsed;
        PersoVaultCreationStories::OnName onCreated;
        PersoVaultCreationStories::Callback onOpenVault;
        PersoVaultCreationStories::OnException onError;
        PersoVaultCreationStories::Callback onUnexpectedError;
    };
    QCoro::Task<> storyCreatePersoVault(QString name, PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                        PersoVaultCreationStories::OnName onCreated,
                                        PersoVaultCreationStories::Callback onOpenVault,
                                        PersoVaultCreationStories::OnException onError,
                                        PersoVaultCreationStories::Callback onUnexpectedError) override {
        createdNames.append(name);
        if (holdCreation) {
            const std::shared_ptr<testsupport::Gate> gate = m_gate;
            co_await *gate;
        }
        if (createOutcome) {
            createOutcome(name, {std::move(onNameAlreadyUsed), std::move(onCreated), std::move(onOpenVault),
                                 std::move(onError), std::move(onUnexpectedError)});
        }
    }

    struct PreconfigCallbacks {
        CreateProVaultStory::OnError onError;
        CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure;
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration;
        CreateProVaultStory::OnServerNotFound onServerNotFound;
        CreateProVaultStory::OnSuccess onSuccess;
    };

    QStringList personalNames;
    int preconfigCalls = 0;
    std::function<void(const PreconfigCallbacks&)> preconfigOutcome;
    QStringList createdNames;
    std::function<void(const QString&, const CreateCallbacks&)> createOutcome;
    bool holdCreation = false;
    void release() { m_gate->open(); }

private:
    std::shared_ptr<testsupport::Gate> m_gate = std::make_shared<testsupport::Gate>();
};
