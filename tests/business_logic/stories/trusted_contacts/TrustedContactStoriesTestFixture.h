#pragma once

// The fixture of the trusted-contact stories: the engine's trusted-contact
// fixture (Alice, vault 1, and Bob, vault 2, both registered on the fake
// personal server and in the vault list; the fake's invitation, relationship,
// backup and one-time transfer routes), with a trail of what the loader, the
// synchronisation indicator, the error reporter and the callbacks did, and the
// device-status requests made between the loader's hiding and the callbacks.

#include "business_logic/stories/perso_vault/TrustedContactTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"

#include <QStringList>

#include <functional>
#include <typeinfo>

namespace contactstoriestest {

using namespace contactstest;

class ContactTrailReporter : public ErrorReporter {
public:
    ContactTrailReporter(RecordingErrorReporter& recording, QStringList& trail) : m_recording(recording), m_trail(trail) {}
    void addLog(const QString& text) override { m_recording.addLog(text); }
    void reportException(std::exception_ptr error, const QString& context, const QString& stackTrace,
                         const QVariantMap& hints) override {
        // The stories' own reports (the engines' are only recorded).
        if (context.startsWith(QStringLiteral("story")) || context.startsWith(QStringLiteral("handle"))) {
            m_trail << QStringLiteral("report ") + context;
        }
        m_recording.reportException(error, context, stackTrace, hints);
    }

private:
    RecordingErrorReporter& m_recording;
    QStringList& m_trail;
};

inline const QString kStatusRoute = QStringLiteral("get-device-sync-statuses");

class ContactStoriesTest : public TrustedContactTest {
public:
    void SetUp() override {
        TrustedContactTest::SetUp();
        hideLoader();
        syncLoaderSuccess();
        m_loader = loadingStateNotifier().subscribe([this](const LoadingState& state) {
            trail << (state.shown ? "loader shown" : "loader hidden");
            if (!state.shown) statusesAtLoaderHidden = fake.countOf(kStatusRoute);
        });
        m_sync = synchronizationState().subscribe([this](const SyncState& state) { trail << toString(state); });
        m_trailReporter = std::make_shared<ContactTrailReporter>(*m_reporter, trail);
        ServiceRegistry::instance().registerService<ErrorReporter>(m_trailReporter);
    }
    void TearDown() override {
        m_loader.unsubscribe();
        m_sync.unsubscribe();
        TrustedContactTest::TearDown();
    }

    std::function<void()> record(const char* callback) {
        return [this, callback] {
            trail << QString::fromLatin1(callback);
            statusesAtCallback = fake.countOf(kStatusRoute);
        };
    }
    std::function<QCoro::Task<bool>()> answer(bool go, const char* question = "askConfirmation") {
        return [this, go, question]() -> QCoro::Task<bool> {
            trail << QString::fromLatin1(question);
            co_return go;
        };
    }
    // The device-status requests between the loader's hiding and the last callback.
    std::size_t statusRefreshes() const { return statusesAtCallback - statusesAtLoaderHidden; }
    // The story log lines.
    QStringList storyLogs() const {
        QStringList lines;
        for (const QString& line : m_reporter->logs) {
            if (line.startsWith(QStringLiteral("story")) || line.startsWith(QStringLiteral("handle"))) lines << line;
        }
        return lines;
    }
    void clear() {
        trail.clear();
        m_reporter->logs.clear();
        m_reporter->reports.clear();
        statusesAtLoaderHidden = statusesAtCallback = 0;
    }

    QStringList trail;
    std::size_t statusesAtLoaderHidden = 0;
    std::size_t statusesAtCallback = 0;

    using TrustedContactTest::alice;
    using TrustedContactTest::bob;
    using TrustedContactTest::contacts;
    using TrustedContactTest::fake;
    using TrustedContactTest::relate;
    using TrustedContactTest::sharing;
    using TrustedContactTest::transferPayload;
    using TrustedContactTest::vaultA;
    using TrustedContactTest::vaultB;

private:
    Subscription m_loader;
    Subscription m_sync;
    std::shared_ptr<ContactTrailReporter> m_trailReporter;
};

}  // namespace contactstoriestest
