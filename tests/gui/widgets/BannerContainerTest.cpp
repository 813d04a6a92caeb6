/*
 * Checks how the banners above the screens follow observable values, and how far they push the
 * screens down. The container tests write to the observables they share with the container, drain
 * the event queue, then read the banners' geometry and the slot's inset; clicks travel the other
 * way, through a recording story. The remaining tests build a banner or an offline warning
 * directly, without the app, to check the choice of text, which links may open and when the
 * warning shows.
 */
#include "gui/widgets/BannerContainer.h"

#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/OfflineWarning.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingBannerAndPasswordStories.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace banner_container_test {
namespace {

// Each pair is a language code and its text. Leaving out the link gives a message with no link at
// all, which differs from one with an empty link.
EmergencyMessage messageWith(std::vector<std::pair<QString, QString>> texts, std::optional<QString> link = {}) {
    EmergencyMessage message;
    message.texts = std::move(texts);
    message.link = std::move(link);
    return message;
}

// The constructor installs the container while all the observables hold their empty values and
// drains once, so each test starts from a settled layout with no banner.
class BannerContainerTest : public ::testing::Test {
protected:
    BannerContainerTest() {
        guitest::showActive(app);
        container = BannerContainer::install(app.bannerSlot(), socketFailure, state, &storage);
        testsupport::drainEvents();
    }
    int inset() const { return app.bannerSlot().screensInset(); }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The stories take the address of state, the registration takes the stories, and the app comes
    // after both, so it is destroyed before any of them.
    guitest::ScopedShellFakes fakes;
    ObservableValue<bool> socketFailure{false};
    ObservableValue<EmergencyMessageBannerState> state{EmergencyMessageBannerState{}};
    ObservableValue<StorageWriteHealth> storage{StorageWriteHealth{}};
    std::shared_ptr<RecordingEmergencyMessageBannerStories> stories =
        std::make_shared<RecordingEmergencyMessageBannerStories>(&state);
    ScopedStoryInterface<EmergencyMessageBannerStories> registration{stories};
    App app;
    BannerContainer* container = nullptr;
};

TEST_F(BannerContainerTest, TheScreensAreInsetByTheBannersHeightLessEight) {
    // With no banner the inset is 0, not 0 - 8: the deduction applies only once something is
    // shown.
    EXPECT_EQ(inset(), 0);
    EXPECT_EQ(container->socketBanner(), nullptr);
    EXPECT_EQ(container->emergencyBanner(), nullptr);

    // The first field is the expanded flag. A collapsed emergency banner is 48 high, so the
    // screens start at 48 - 8 = 40 and the banner's last 8 pixels overlap them.
    state.setValue({false, messageWith({{"fr", "Incident"}, {"en", "Incident"}})});
    testsupport::drainEvents();
    EXPECT_EQ(inset(), 40);
    EXPECT_EQ(container->emergencyBanner()->height(), 48);

    state.setValue({true, messageWith({{"fr", "Incident"}, {"en", "Incident"}})});
    testsupport::drainEvents();
    const int expandedHeight = container->emergencyBanner()->height();
    EXPECT_GT(expandedHeight, 48);
    // The expanded height depends on the text, so only its range is fixed: above 48 and at most
    // 164, which caps the inset at 156.
    EXPECT_LE(expandedHeight, 164);
    EXPECT_EQ(inset(), expandedHeight - 8);
    EXPECT_EQ(app.navigator().geometry().top(), expandedHeight - 8);

    // The emergency message is cleared first so that the socket banner is measured alone.
    state.setValue({});
    socketFailure.setValue(true);
    testsupport::drainEvents();
    const int socketHeight = container->socketBanner()->height();
    EXPECT_GT(socketHeight, 8);
    EXPECT_EQ(inset(), socketHeight - 8);

    // Both: stacked, the socket banner on top, inset by the total less 8.
    state.setValue({false, messageWith({{"fr", "Incident"}, {"en", "Incident"}})});
    testsupport::drainEvents();
    ASSERT_NE(container->socketBanner(), nullptr);
    ASSERT_NE(container->emergencyBanner(), nullptr);
    EXPECT_EQ(container->socketBanner()->geometry().top(), 0);
    // QRect::bottom() is top + height - 1, so the + 1 gives the first free row: the banners touch
    // without a gap or an overlap.
    EXPECT_EQ(container->emergencyBanner()->geometry().top(), container->socketBanner()->geometry().bottom() + 1);
    // The 8 is taken off once for the whole stack, not once per banner.
    EXPECT_EQ(inset(), container->socketBanner()->height() + 48 - 8);

    socketFailure.setValue(false);
    state.setValue({});
    testsupport::drainEvents();
    EXPECT_EQ(inset(), 0);
}

TEST_F(BannerContainerTest, TheChevronAndTheLabelRowToggleThroughTheStory) {
    state.setValue({false, messageWith({{"fr", "Incident"}, {"en", "Incident"}})});
    testsupport::drainEvents();
    QToolButton* chevron = container->emergencyBanner()->chevron();
    EXPECT_FALSE(chevron->accessibleName().isEmpty());
    EXPECT_EQ(chevron->focusPolicy(), Qt::StrongFocus);
    // The toggle is counted right after the click, but the expanded state is read only after a
    // drain. It must be expanded here, since the next click is expected to collapse it.
    chevron->click();
    EXPECT_EQ(stories->toggles, 1);
    testsupport::drainEvents();
    ASSERT_TRUE(container->emergencyBanner()->isExpanded());

    QWidget* row = container->emergencyBanner()->labelRow();
    // The click lands 20 pixels from the row's left edge at mid-height, so the label row has to
    // react by itself, without the chevron's click().
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_EQ(stories->toggles, 2);
    testsupport::drainEvents();
    EXPECT_FALSE(container->emergencyBanner()->isExpanded());
}

// Changes cannot be saved (a full disk, a read-only file system): one banner
// says so in words with the system's reason, under the socket banner, and
// goes when a write succeeds again.
TEST_F(BannerContainerTest, TheStorageBannerTellsWhyChangesCannotBeSavedUntilAWriteSucceeds) {
    struct Case {
        AppLanguage language;
        QString reason;
        QString text;
    };
    // The system's reason is set into the sentence with its first letter lowered: "No space left
    // on device" becomes "no space left on device". It is not translated, so the French sentence
    // carries the English reason.
    const std::vector<Case> cases{
        {AppLanguage::english, QStringLiteral("No space left on device"),
         QStringLiteral("Changes cannot be saved on this device: no space left on device. Free some disk space or "
                        "make the data folder writable again.")},
        {AppLanguage::french, QStringLiteral("Read-only file system"),
         QStringLiteral("Les modifications ne peuvent pas être enregistrées sur cet appareil\u00A0: read-only file "
                        "system. Libérez de l'espace disque ou rendez le dossier des données de nouveau modifiable.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        // The language is set before the storage value, because the banner's sentence is expected
        // in that language as soon as it appears.
        guitest::ScopedLanguage language(c.language);
        storage.setValue({c.reason});
        testsupport::drainEvents();
        ASSERT_NE(container->storageBanner(), nullptr);
        EXPECT_EQ(container->storageBanner()->textLabel()->text(), c.text);
        // Plain text keeps a reason that contains markup characters from being rendered as rich
        // text.
        EXPECT_EQ(container->storageBanner()->textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(inset(), container->storageBanner()->height() - 8);

        // Under the socket banner.
        socketFailure.setValue(true);
        testsupport::drainEvents();
        EXPECT_EQ(container->storageBanner()->geometry().top(), container->socketBanner()->geometry().bottom() + 1);
        EXPECT_EQ(inset(), container->socketBanner()->height() + container->storageBanner()->height() - 8);
        // Both values are cleared before a single drain, which leaves the next case starting from
        // an inset of 0.
        socketFailure.setValue(false);

        storage.setValue({});
        testsupport::drainEvents();
        EXPECT_EQ(container->storageBanner(), nullptr);
        EXPECT_EQ(inset(), 0);
    }
}

// The name only labels a failed expectation.
struct EmergencyTextCase {
    const char* name;
    std::vector<std::pair<QString, QString>> texts;
    AppLanguage language;
    QString expected;
};

TEST(EmergencyMessageBannerTest, TheTextFollowsTheLanguageThenEnglishThenTheDefault) {
    const QString defaultEn = QStringLiteral("The Tessaryn team is currently working on the resolution of an incident.");
    const QString defaultFr = QStringLiteral("L'équipe Tessaryn travaille sur la résolution d'un incident en cours.");
    // The lookup goes by the presence of a key, not by its content: an empty "fr" text still wins
    // over "Outage" and shows nothing. With only a "de" text, neither the current language nor
    // English is found, so the built-in French default is used.
    const std::vector<EmergencyTextCase> cases = {
        {"french", {{"fr", "Panne"}, {"en", "Outage"}}, AppLanguage::french, "Panne"},
        {"english", {{"fr", "Panne"}, {"en", "Outage"}}, AppLanguage::english, "Outage"},
        {"french present but empty", {{"fr", ""}, {"en", "Outage"}}, AppLanguage::french, ""},
        {"no french key", {{"en", "Outage"}}, AppLanguage::french, "Outage"},
        {"neither key", {{"de", "Störung"}}, AppLanguage::french, defaultFr},
        {"neither key, english", {}, AppLanguage::english, defaultEn},
    };
    for (const EmergencyTextCase& c : cases) {
        guitest::ScopedLanguage language(c.language);
        EmergencyMessageBanner banner(messageWith(c.texts), true);
        EXPECT_EQ(banner.textLabel()->text(), c.expected) << c.name;
        EXPECT_EQ(banner.textLabel()->textFormat(), Qt::PlainText) << c.name;
    }
}

TEST(EmergencyMessageBannerTest, TheLinkLineOnlyWithALinkAndOnlyHttpOpens) {
    guitest::ScopedShellFakes fakes;
    EmergencyMessageBanner withoutLink(messageWith({{"en", "Outage"}}), true);
    EXPECT_EQ(withoutLink.linkButton(), nullptr);

    QList<QUrl> opened;
    // The recorder replaces the opener for the clicks below, so the list holds exactly the links
    // that got past the banner's own check.
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // Every link gets a button, whatever its scheme; the refusal happens on the click. Of the
    // four, only the https one may reach the opener.
    for (const QString& link : {QStringLiteral("file:///etc/passwd"), QStringLiteral("tessaryn://unlock"),
                                QStringLiteral("smb://host/share"), QStringLiteral("https://status.tessaryn.invalid/x")}) {
        EmergencyMessageBanner banner(messageWith({{"en", "Outage"}}, link), true);
        auto* button = qobject_cast<QPushButton*>(banner.linkButton());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Click here for more information."));
        button->click();
    }
    setUrlOpener(previous);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://status.tessaryn.invalid/x"))});

    // A collapsed banner has no link button even when the message carries a link, and it keeps its
    // height of 48.
    EmergencyMessageBanner collapsed(messageWith({{"en", "Outage"}}, QStringLiteral("https://x.invalid")), false);
    EXPECT_EQ(collapsed.linkButton(), nullptr);
    EXPECT_EQ(collapsed.heightForWidth(800), 48);
}

// Three conditions must hold together: a vault is present, it is Pro, and the connection is
// offline. When hidden, the warning also asks for no height.
TEST(OfflineWarningTest, ShownOnlyForAProVaultWhileOffline) {
    struct Case {
        std::optional<CurrentVault> vault;
        bool online;
        bool shown;
    };
    const std::vector<Case> cases = {
        {CurrentVault{1, true}, false, true},   {CurrentVault{1, true}, true, false},
        {CurrentVault{1, false}, false, false}, {CurrentVault{1, false}, true, false},
        {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        ObservableValue<bool> online(c.online);
        ObservableValue<std::optional<CurrentVault>> vault(c.vault);
        OfflineWarning warning(online, vault);
        EXPECT_EQ(warning.isShown(), c.shown);
        EXPECT_EQ(warning.heightForWidth(800) > 0, c.shown);
        // It follows the values as they change.
        online.setValue(!c.online);
        // The connection was just flipped, so it is offline now exactly if c.online was true. For
        // a Pro vault that began online, the warning goes from hidden to shown. Testing c.vault
        // first guards the dereference when there is no vault.
        EXPECT_EQ(warning.isShown(), c.vault && c.vault->isPro && c.online);
    }
    ObservableValue<bool> online(false);
    ObservableValue<std::optional<CurrentVault>> vault(CurrentVault{1, true});
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        OfflineWarning warning(online, vault);
        const QStringList lines = warning.label()->text().split(QLatin1Char('\n'));
        // The size is asserted before indexing, and only the first of the two lines is compared.
        // Its no-break spaces keep the exclamation marks on the same line as the words.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], language == AppLanguage::english ? QStringLiteral("!!!\u00A0OFFLINE MODE\u00A0!!!")
                                                             : QStringLiteral("!!!\u00A0MODE HORS-LIGNE\u00A0!!!"));
    }
}

}  // namespace
}  // namespace banner_container_test
