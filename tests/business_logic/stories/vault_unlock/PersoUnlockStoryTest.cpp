// The unlock of a personal vault through the story: the built-in master
// password without a dialog, the vault's own password through the dialog, a
// closed dialog, and a vault file that is missing.

#include "business_logic/stories/vault_unlock/VaultUnlockTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

using namespace unlockstorytest;

namespace {

// Drives the unlock story for one personal vault and compares the trail of dialogs and callbacks,
// the engine's locked state, the current vault and the error reports with what each case must
// give. Each test first calls addPersoVault, which writes the vault file when a password is given
// and registers a locked engine with the vault list, then unlockPerso, which hands the story the
// passwords to be typed in turn. The trail and the reports pile up in the fixture, so a test that
// unlocks more than once clears what it compares again.
constexpr int64_t kUnlockPersoIndex = 1;
const QString kUnlockOwnPassword = QStringLiteral("Own master password 1");

class PersoUnlockStoryTest : public UnlockStoryTest {
protected:
    // The test's own hold on the engine is let go before the base fixture takes down what it set
    // up, so this member does not keep the engine alive past that point.
    void TearDown() override {
        perso.reset();
        UnlockStoryTest::TearDown();
    }

    // Personal vault 1, locked as at start-up, its file written under that
    // password (none: no file). The vault list calls it "My vault" (its
    // orchestrator was built under an older name).
    void addPersoVault(std::optional<QString> password) {
        // One engine writes the file and another, created afterwards, is put under test. The
        // writer has been given the master password, so registering it instead would not show that
        // the unlock finds the password by itself.
        if (password) {
            auto writer = PersoVaultEngine::virgin({kUnlockPersoIndex, QStringLiteral("Old name")});
            writer->rawContent = enginetest::contentOf({enginetest::account(QStringLiteral("3_0"), QStringLiteral("p0"))});
            writer->setMasterPassword(*password);
            wait(writer->_persist());
        }
        perso = PersoVaultEngine::create({kUnlockPersoIndex, QStringLiteral("Old name")});
        // The list is read, changed and set back whole, so whatever it holds besides the personal
        // vaults stays as it was.
        PersistableVaultList list = vaultListOrchestrator().rawVaultList();
        list.persoVaultList = {PersoVaultPublicDescription{kUnlockPersoIndex, QStringLiteral("My vault")}};
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().persoVaultOrchestrators[kUnlockPersoIndex] = perso;
        // Comes after both the list and the engine map hold vault 1, so that the state is computed
        // from two sources that agree.
        vaultListOrchestrator().recomputeState();
    }

    // The dialog takes the typed passwords one after the other and closes when none is left, so an
    // empty list means a dialog closed at once.
    void unlockPerso(std::vector<QString> typed) {
        unlock(PersoVaultPublicDescription{kUnlockPersoIndex, QStringLiteral("My vault")}, std::move(typed));
    }

    std::shared_ptr<PersoVaultEngine> perso;
};

TEST_F(PersoUnlockStoryTest, AVaultWithoutAPasswordOfItsOwnOpensWithoutTheDialog) {
    addPersoVault(PersoVaultEngine::defaultMasterPassword());

    unlockPerso({});

    EXPECT_EQ(trail, QStringList{QStringLiteral("onUnlocked")});
    EXPECT_TRUE(perso->unlockedState());
    // The false marks a vault that is not a Pro one; the Pro unlocks expect true here.
    EXPECT_EQ(currentVault().value(), (CurrentVault{kUnlockPersoIndex, false}));
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("PersoAuthenticationProcess.tryAllAuthMethods")));
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("maybeActivateScreenProtection")));
}

TEST_F(PersoUnlockStoryTest, AVaultWithItsOwnPasswordAsksForItWithItsNameOnly) {
    addPersoVault(kUnlockOwnPassword);

    // Closed at once: nothing opened, nothing made current.
    unlockPerso({});
    EXPECT_EQ(trail, QStringList{QStringLiteral("askPassword")});
    EXPECT_FALSE(perso->unlockedState());
    EXPECT_EQ(currentVault().value(), std::nullopt);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].vaultIndex, kUnlockPersoIndex);
    EXPECT_FALSE(requests[0].isPro);
    EXPECT_EQ(requests[0].vaultDescriptors, QStringList{QStringLiteral("My vault")});
    EXPECT_TRUE(requests[0].canShowForgotten);
    EXPECT_FALSE(requests[0].hasProMasterPasswordBackup);

    trail.clear();
    // The first candidate differs from the right password only in its first letter, "own" against
    // "Own", so it must fail on case alone. Both go into one dialog: askPassword stands in the
    // trail once, before the two checks.
    unlockPerso({QStringLiteral("own master password 1"), kUnlockOwnPassword});
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("check success"), QStringLiteral("onUnlocked")}));
    EXPECT_TRUE(perso->unlockedState());
    EXPECT_EQ(currentVault().value(), (CurrentVault{kUnlockPersoIndex, false}));
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoUnlockStoryTest, AMissingVaultFileIsReportedWhereverItIsMet) {
    struct Row {
        const char* name;
        bool hasOwnPassword;
        QStringList expected;
        const char* context;
    };
    for (const Row& row :
         {Row{"built-in password", false, {}, "storyOnSelectVaultForUnlock"},
          Row{"own password",
              true,
              {QStringLiteral("askPassword"), QStringLiteral("check error EmptyVaultDataException")},
              "_unlockPersoVaultWithPassword"}}) {
        SCOPED_TRACE(row.name);
        trail.clear();
        m_reporter->reports.clear();
        addPersoVault(std::nullopt);
        // With no file to read, this stored flag decides the way taken. False means no dialog, so
        // the error comes up in the story itself and the trail stays empty; true opens the dialog,
        // and the error comes up when "anything" is checked.
        wait(HasPasswordPersistor::setHasPassword(kUnlockPersoIndex, row.hasOwnPassword));

        unlockPerso({QStringLiteral("anything")});

        EXPECT_EQ(trail, row.expected);
        // The reports are emptied at the start of each round, so the count of one also shows that
        // the error is not reported again on its way out of the story.
        ASSERT_EQ(m_reporter->reports.size(), 1u);
        EXPECT_EQ(m_reporter->reports[0].context, QString::fromLatin1(row.context));
        EXPECT_EQ(proapitest::errorClassName(m_reporter->reports[0].error), "EmptyVaultDataException");
        EXPECT_FALSE(perso->unlockedState());
        EXPECT_EQ(currentVault().value(), std::nullopt);
    }
}

}  // namespace
