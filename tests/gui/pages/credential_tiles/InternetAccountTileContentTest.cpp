// The body of an internet account: the cards by access level, the copies and
// their toasts, the password history restore, opening addresses.

#include "gui/pages/credential_tiles/InternetAccountTileContent.h"

#include "CredentialTilesFixture.h"
#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/PasswordHistory.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace credentialtilestest;

// Named: its helpers share a unity batch with other tests of the same names.
namespace internet_account_tile_content_test {
namespace {

// The tests put the body of an account on the fixture's host page, act on it, and read the results
// from the recorded copies, toasts, story calls and the navigator. Two helpers turn a widget tree
// into lists of strings, so a whole layout can be compared at once. The access level is a live
// value of the fake stories: it can be set before the body is built or changed under it. Much of
// the work ends in the event loop, so events are drained before results are read.
constexpr const char* kSecret = "JBFHX9CSUMMI2IFV";

InternetAccountStatePtr account(InternetAccountState::Fields fields) {
    // The default id is the one the history entries use. With no other field set, account({}) is
    // an account with nothing to show.
    if (fields.id.isEmpty()) fields.id = QStringLiteral("acc_1");
    return std::make_shared<const InternetAccountState>(std::move(fields));
}

InternetAccountStatePtr fullAccount() {
    InternetAccountState::Fields fields;
    fields.name = QStringLiteral("Forge");
    fields.login = QStringLiteral("ada@example.org");
    fields.password = QStringLiteral("s3cret-Pass!");
    // Three addresses for two cards: the empty one is skipped. The last carries a user and a
    // password, which makes its copy sensitive.
    fields.urls = {QStringLiteral("https://forge.example.org"), QString(), QStringLiteral("http://u:p@old.example.org")};
    fields.note = QStringLiteral("the note\nsecond line");
    fields.totp = TotpUrlDescriptor::fromSecret(QString::fromLatin1(kSecret));
    fields.strength = DetailedStrength{AggStrength::green, 0, EntropicStrength::unknown};
    return account(std::move(fields));
}

// Every text a user or assistive technology could read from the widget tree.
QStringList everyText(const QWidget* root) {
    // findChildren goes through all levels below the root but leaves out the root's own texts.
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
    }
    texts.removeAll(QString());
    return texts;
}

QStringList cardTitles(const QWidget* root) {
    QStringList titles;
    // Titles come in the order of the widget tree, so the expected lists check the order of the
    // cards as well as their presence.
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* card = qobject_cast<const TileCard*>(widget)) titles << card->titleLabel()->text();
        else if (qobject_cast<const NoAccessContentCard*>(widget))
            titles << QStringLiteral("no access: ") + widget->findChild<QLabel*>()->text();
    }
    return titles;
}

class InternetAccountTileContentTest : public CredentialTilesTest {
protected:
    // The layout makes the host page the owner. Tests that loop delete the content themselves, so
    // that each case starts from an empty page.
    InternetAccountTileContent* show(InternetAccountStatePtr shown) {
        auto* content = new InternetAccountTileContent(std::move(shown));
        hostLayout->addWidget(content);
        testsupport::drainEvents();
        return content;
    }
};

// The blind case keeps the login and both addresses, the reader sees everything, and an owner of
// an empty account gets no card at all.
TEST_F(InternetAccountTileContentTest, CardsByAccessLevel) {
    struct Case {
        AccessLevel level;
        InternetAccountStatePtr shown;
        QStringList titles;
    };
    const Case cases[] = {
        {BlindAccess, fullAccount(),
         {"Login/email for this website", "no access: Password", "no access: TOTP code", "Url", "Url",
          "no access: Note"}},
        {ReaderAccess, fullAccount(),
         {"Login/email for this website", "Password", "TOTP code", "Url", "Url", "Note"}},
        {OwnerAccess, account({}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level.toString().toStdString());
        tiles.stories->level->setValue(c.level);
        InternetAccountTileContent* content = show(c.shown);
        EXPECT_EQ(cardTitles(content), c.titles);
        // A password card needs both the right and a value: blind with a password gives none,
        // reader with a password gives one, owner without a password gives none.
        EXPECT_EQ(content->passwordCard() != nullptr, c.level.canSeeSecrets() && !c.shown->password().isEmpty());
        if (!c.level.canSeeSecrets()) {
            // A secret must not slip out by a side way either, such as a tooltip or an accessible
            // name, so each text of the tree is checked.
            for (const QString& text : everyText(content)) {
                EXPECT_FALSE(text.contains(c.shown->password())) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("the note"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QString::fromLatin1(kSecret))) << text.toStdString();
            }
        }
        delete content;
    }
}

TEST_F(InternetAccountTileContentTest, PasswordMaskedAtFirstAndFollowsTheLevel) {
    InternetAccountTileContent* content = show(fullAccount());
    ASSERT_NE(content->passwordCard(), nullptr);
    EXPECT_TRUE(content->passwordCard()->isObscured());
    // One bullet for each character: s3cret-Pass! has 12.
    EXPECT_EQ(content->passwordCard()->passwordLabel()->text(), QString(12, QChar(0x2022)));
    // The level changes under a body already shown. The card is asked for again afterwards, since
    // a pointer kept from before would be stale.
    tiles.stories->level->setValue(BlindAccess);
    testsupport::drainEvents();
    EXPECT_EQ(content->passwordCard(), nullptr);
    EXPECT_TRUE(cardTitles(content).contains("no access: Password"));
}

TEST_F(InternetAccountTileContentTest, CopiesAndToastsInBothLanguages) {
    struct Case {
        AppLanguage language;
        bool fails;
        QStringList toasts;
    };
    const Case cases[] = {
        {AppLanguage::english, false,
         {"success: Login/email for this website copied to clipboard", "success: Password copied to clipboard",
          "success: Url copied to clipboard", "success: Url copied to clipboard"}},
        {AppLanguage::french, false,
         {"success: Pseudo/email pour ce compte copié dans le presse-papier",
          "success: Mot de passe copié dans le presse-papier", "success: URL copié dans le presse-papier",
          "success: URL copié dans le presse-papier"}},
        {AppLanguage::english, true, QStringList(4, "error: Could not copy content to clipboard.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        // The language is set before the body is built, so titles and toasts both use it.
        guitest::ScopedLanguage language(c.language);
        fakes.clipboard->copies.clear();
        fakes.clipboard->fails = c.fails;
        fakes.toasts->shown.clear();
        InternetAccountTileContent* content = show(fullAccount());
        for (ClipboardButton* button : content->findChildren<ClipboardButton*>()) button->click();
        testsupport::drainEvents();
        // Login, password and the two non-empty addresses make four; the one-time code and the
        // note add no such button. The fake records the attempt even when it fails, so the count
        // holds in the last case too.
        ASSERT_EQ(fakes.clipboard->copies.size(), 4u);
        // The login counts as sensitive like the password. An address is sensitive only when it
        // holds credentials, hence false for the third and true for the fourth.
        const std::pair<QString, bool> expected[] = {{"ada@example.org", true},
                                                     {"s3cret-Pass!", true},
                                                     {"https://forge.example.org", false},
                                                     {"http://u:p@old.example.org", true}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(fakes.clipboard->copies[i].value, expected[i].first);
            EXPECT_EQ(fakes.clipboard->copies[i].isSensitive, expected[i].second) << i;
        }
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
        delete content;
    }
}

TEST_F(InternetAccountTileContentTest, ShortcutCopiesSkipBlindAndEmptyValues) {
    // The false says that the password may not be seen, so a present password is still not copied.
    // The next call has the right but an empty login.
    InternetAccountTileContent::copyPassword(*fullAccount(), false);
    InternetAccountTileContent::copyLogin(*account({}));
    EXPECT_TRUE(fakes.clipboard->copies.empty());
    InternetAccountTileContent::copyPassword(*fullAccount(), true);
    InternetAccountTileContent::copyLogin(*fullAccount());
    testsupport::drainEvents();
    ASSERT_EQ(fakes.clipboard->copies.size(), 2u);
    EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive && fakes.clipboard->copies[1].isSensitive);
}

TEST_F(InternetAccountTileContentTest, HistoryRestoreSuccessAndFailure) {
    // The first entry is the one restored below; the second equals the current password.
    tiles.stories->history = {PasswordHistoryEntry{"acc_1", "old-one", DateTimeValue{1700000000000000, false}},
                              PasswordHistoryEntry{"acc_1", "s3cret-Pass!", DateTimeValue{1710000000000000, false}}};
    InternetAccountTileContent* content = show(fullAccount());
    PasswordCard* card = content->passwordCard();

    // The failure comes first, on the same page: it must leave the history open and the card
    // unchanged, so the second try can succeed from there.
    tiles.stories->fails = true;
    card->showHistory();
    auto* page = top<PasswordHistory>();
    ASSERT_NE(page, nullptr);
    page->tiles()[0]->restoreButton()->click();
    testsupport::drainEvents();
    EXPECT_EQ(top<PasswordHistory>(), page);
    EXPECT_EQ(fakes.toasts->shown.last(), "error: An error occurred.");
    EXPECT_EQ(card->displayedPassword(), "s3cret-Pass!");

    tiles.stories->fails = false;
    page->tiles()[0]->restoreButton()->click();
    testsupport::drainEvents();
    // Two entries, because the fake also records the attempt that failed.
    EXPECT_EQ(tiles.stories->restoredPasswords, (std::vector<QString>{"old-one", "old-one"}));
    EXPECT_EQ(fakes.toasts->shown.last(), "success: Account edited");
    // The card still holds the account it was built with, so the restored password must come from
    // the card itself. The copy below has to give this new value too.
    EXPECT_EQ(card->displayedPassword(), "old-one");
    EXPECT_EQ(navigator->top(), host);
    card->copy();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.clipboard->copies.back().value, "old-one");
}

TEST_F(InternetAccountTileContentTest, OpeningAskedAddressCancelledOrFailing) {
    InternetAccountTileContent* content = show(fullAccount());
    tiles.stories->asksConfirmation = true;
    content->openLink("http://u:p@old.example.org");
    // The lookup drains events before it reads the top route, so the dialog has had time to open.
    auto* dialog = top<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(everyText(dialog).contains("You are about to open a web address containing sensitive information "
                                           "with an insecure protocol. Do you want to continue?"));
    dialog->cancelButton()->click();
    testsupport::drainEvents();
    // Cancelling is the user's choice and not a failure: the story is told, and no toast appears.
    EXPECT_EQ(tiles.stories->calls.last(), "declined");
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());

    // Now nothing is asked and the opening itself fails, which gives exactly one error toast.
    tiles.stories->asksConfirmation = false;
    tiles.stories->fails = true;
    content->openLink("https://forge.example.org");
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: An error occurred."});
}

}  // namespace
}  // namespace internet_account_tile_content_test
