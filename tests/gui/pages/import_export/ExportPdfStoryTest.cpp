// The PDF export end to end through the real story, in this program because the
// PDF writer needs the fonts of a GUI application: an open personal vault
// exported to a file that is a whole PDF document, written owner-only.

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/stories/import/ImportExportStories.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "support/AsyncTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace export_pdf_story_test {
namespace {

// A folder with id 1_1, an account placed in it, and an account placed under 0_0 as the folder
// itself is. The second account has an accented name and a note on two lines, so the export also
// meets text that is not plain ASCII and a line break.
std::vector<TessarynEvent> vaultEvents() {
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
    return {FolderCreationEvent{"1_1", "b", "0_0"},
            InternetAccountCreationEvent{"1_2", "item2", {"https://a.example"}, "me", "pw2", std::nullopt, std::nullopt,
                                         "1_1", date},
            InternetAccountCreationEvent{"1_3", QStringLiteral("Café"), {}, "me", "pw3",
                                         QStringLiteral("a note\non two lines"), std::nullopt, "0_0", date}};
}

// Puts an open vault where the story looks for the current one, and gathers loader changes, sync
// changes and callbacks in a single trail, so that their relative order can be checked as well as
// their presence.
class ExportPdfStoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        const std::vector<TessarynEvent> events = vaultEvents();
        // The events are keyed 0, 1 and 2, in the order in which they must be replayed: the folder
        // comes before the account that refers to it.
        for (std::size_t i = 0; i < events.size(); ++i) content.eventList.emplace(static_cast<int64_t>(i), events[i]);
        // Agrees with the ids of the events, which run from 1_1 to 1_3: device 1, last element 3.
        content.metadata = content.metadata.withCurrentDeviceIndex(1).withLastElementIndex(3);
        engine->rawContent = std::move(content);
        engine->setMasterPassword(QStringLiteral("password"));
        // Comes after the raw content and the master password are in place, since the state is
        // rebuilt from what the engine holds at this moment.
        engine->_rebuildFullState();
        vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
        setCurrentVault(1, false);
        // The loader and the sync state are brought to rest before the subscriptions below, so
        // these two changes do not appear in the trail.
        hideLoader();
        syncLoaderSuccess();
        loader = loadingStateNotifier().subscribe(
            [this](const LoadingState& state) { trail << (state.shown ? "loader shown" : "loader hidden"); });
        sync = synchronizationState().subscribe([this](const SyncState& state) { trail << toString(state); });
    }
    void TearDown() override {
        // The subscriptions come off first, because their callbacks write into this fixture and
        // the notifiers live on after it.
        loader.unsubscribe();
        sync.unsubscribe();
        // The orchestrator map and the current vault are global: left as they are, the next test
        // would start with this vault open.
        vaultListOrchestrator().persoVaultOrchestrators.erase(1);
        currentVault().setValue(std::nullopt);
    }

    QTemporaryDir dir;
    QStringList trail;
    Subscription loader;
    Subscription sync;
};

// Runs the real story with callbacks that choose PDF and a path already taken by a file, then
// inspects the bytes and the permissions on disk.
TEST_F(ExportPdfStoryTest, TheOpenVaultIsWrittenAsOneWholePdfDocumentOwnerOnly) {
    const QString path = dir.filePath(QStringLiteral("export.pdf"));
    {
        QFile previous(path);  // a longer previous file, replaced whole
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write(QByteArray(2'000'000, 'x'));
    }
    QString proposed;
    ExportStoryCallbacks callbacks;
    callbacks.dialogTitle = QStringLiteral("Tessaryn CSV export");
    // A fixed day makes the proposed name predictable: 13 March 2025 gives
    // "Tessaryn-export-2025-03-13.pdf".
    callbacks.clock = [] { return *DateTimeValue::fromLocalFields(2025, 3, 13, 10); };
    callbacks.onError = [this](const TessarynException*) { trail << "onError"; };
    callbacks.onNoFileSelected = [this] { trail << "onNoFileSelected"; };
    callbacks.chooseExportFormat = []() -> QCoro::Task<std::optional<ExportFormat>> { co_return ExportFormat::pdf; };
    // Writes the proposed name into a local by reference, which holds because runTask() finishes
    // the story before the test goes on.
    callbacks.saveFile = [&proposed, path](QString, QString name) -> QCoro::Task<std::optional<QString>> {
        proposed = name;
        co_return path;
    };
    testsupport::runTask(ImportExportStories::storyExportVault(std::move(callbacks)));

    // The exact list also proves that neither onError nor onNoFileSelected was called, as both
    // would have added an entry.
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "loader hidden", "SyncState.success"}));
    EXPECT_EQ(proposed, QStringLiteral("Tessaryn-export-2025-03-13.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A PDF opens with its version header and closes with the end-of-file marker, so finding both
    // shows that the document was not cut short.
    EXPECT_TRUE(bytes.startsWith("%PDF-1."));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // Had the old file been overwritten in place, its tail would have kept the size at 2,000,000
    // bytes or more.
    EXPECT_LT(bytes.size(), 2'000'000);
    // Keeps only the read and write bits of group and others, and expects none of them to be set.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

}  // namespace
}  // namespace export_pdf_story_test
