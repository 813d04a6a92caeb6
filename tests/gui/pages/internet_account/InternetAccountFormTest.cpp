// The internet account form and its screens against recording stories: the
// URL fields and their validator, the values handed to the stories, Enter
// in creation and edition, the suggestion rows, one-time-password keys and
// the key screen, and the strength feedback.

#include "gui/pages/internet_account/InternetAccountForm.h"

#include "business_logic/business_state/vault_values/LoginSuggestions.h"
#include "business_logic/business_state/vault_values/WebsiteList.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/PasswordGenerator.h"
#include "gui/widgets/ClickableArea.h"
#include "support/gui/RecordingInternetAccountStories.h"
#include "../../widgets/credential/CredentialWidgetsFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

using namespace credentialwidgetstest;

namespace {

// Builds an account whose id, name, parent, login and password are fixed, so a test states just
// the URLs, the one-time-password key or the note it is about. An absent key or note stays
// nullopt, which differs from an empty text.
InternetAccountStatePtr account(QStringList urls, std::optional<TotpUrlDescriptor> totp = std::nullopt,
                                std::optional<QString> note = std::nullopt) {
    InternetAccountState::Fields fields;
    fields.id = QStringLiteral("acc");
    fields.name = QStringLiteral("Site");
    fields.parentID = QStringLiteral("0_0");
    fields.login = QStringLiteral("me@site.fr");
    fields.password = QStringLiteral("pw");
    fields.urls = std::move(urls);
    fields.note = std::move(note);
    fields.totp = std::move(totp);
    return std::make_shared<const InternetAccountState>(fields);
}

// Every generator answers one strong text of the asked length.
class FixedGenerators final : public PasswordGenerators {
public:
    // Cuts a 24-character text from the left, so strong(8) is "q7#Vm!2p" and a length above 24
    // still gives 24 characters. It is static so that a test can compute the expected password
    // without holding the generator.
    static QString strong(int length) { return QStringLiteral("q7#Vm!2pLz9@wK4rT6&xN8$b").left(length); }
    QString withSpecialCharacters(int length) override { return strong(length); }
    QString withoutSpecialCharacters(int length) override { return strong(length); }
    QString pin() override { return QStringLiteral("482913"); }
    QString passphrase(const QString&, int length) override { return strong(length); }
};

// A submission can be observed in two ways here. A form built by makeForm reports to submitted and
// parents through its callback, while a form inside a screen pushed on the navigator reports to
// the recording stories.
class InternetAccountFormTest : public CredentialWidgetsTest {
protected:
    // The form joins the host layout next to those made earlier in the same test, and its callback
    // writes into the fixture, so several forms of one test share the same submitted list. Events
    // are drained before returning so that the caller finds the form settled.
    InternetAccountFormWidget* makeForm(InternetAccountStatePtr initial, bool isCreation = true) {
        auto* form = new InternetAccountFormWidget(
            std::move(initial),
            [this](InternetAccountForm values, QString parentID) {
                // Both containers grow together, so parents[i] belongs to submitted[i].
                submitted.push_back(std::move(values));
                parents.append(parentID);
            },
            isCreation, true, isCreation, false);
        hostLayout->addWidget(form);
        testsupport::drainEvents();
        return form;
    }
    static QStringList urlLabels(const InternetAccountFormWidget& form) {
        QStringList labels;
        for (FreezeSafeTextFormField* field : form.urlFields()) labels.append(field->labelWidget()->text());
        return labels;
    }
    static std::vector<bool> removeIcons(const InternetAccountFormWidget& form) {
        std::vector<bool> shown;
        // isHidden tells whether the button itself was hidden, whatever the visibility of its
        // parents; isVisible would also be false inside a window that is not shown.
        for (size_t i = 0; i < form.urlFields().size(); ++i)
            shown.push_back(!form.urlRemoveButton(int(i))->isHidden());
        return shown;
    }
    // The list goes into a state reached through a free function and not into a fixture member, so
    // it can outlast the test. The tests that call this put null back at their end.
    void setWebsites(std::vector<WebsiteConfig> sites) {
        websiteListState().setValue(std::make_shared<const std::vector<WebsiteConfig>>(std::move(sites)));
    }

    // Each recorded call carries its callbacks. A test plays the course of a story by invoking
    // onSuccess, onError, onChangesQueued or onEdited on calls[i], and until then the story counts
    // as running.
    ScopedInternetAccountStories stories;
    // Puts the fixed generators in place for the life of the fixture, so the password sheet gives
    // a text that can be predicted.
    ScopedStoryInterface<PasswordGenerators> generators{std::make_shared<FixedGenerators>()};
    std::vector<InternetAccountForm> submitted;
    QStringList parents;
};

// The number in a label depends on how many fields there are: a lone field has none, and from two
// fields on the first one is numbered as well. The first field has no remove icon, whatever the
// count.
TEST_F(InternetAccountFormTest, UrlFieldsAreNumberedFromTwoAndRemovableButTheFirst) {
    auto* form = makeForm(account({"a.fr", "b.fr", "c.fr"}));
    EXPECT_EQ(urlLabels(*form), (QStringList{"Website address (URL) 1", "Website address (URL) 2", "Website address (URL) 3"}));
    EXPECT_EQ(removeIcons(*form), (std::vector<bool>{false, true, true}));
    // Removing index 1 of a, b, c moves c.fr down to index 1, so its label must change from 3 to 2
    // while its text stays.
    form->urlRemoveButton(1)->click();
    testsupport::drainEvents();
    EXPECT_EQ(urlLabels(*form), (QStringList{"Website address (URL) 1", "Website address (URL) 2"}));
    EXPECT_EQ(form->urlFields()[1]->text(), "c.fr");
    form->urlRemoveButton(1)->click();
    // The labels are read straight after the click without draining events, so the renumbering has
    // to happen within the click itself.
    EXPECT_EQ(urlLabels(*form), QStringList{"Website address (URL)"});
    EXPECT_EQ(removeIcons(*form), std::vector<bool>{false});
}

TEST_F(InternetAccountFormTest, UrlFieldsAreFilledOnceFromTheAccount) {
    // No account and an account without URLs are different cases: null gives one empty field to
    // type into, while an empty list gives no field at all.
    EXPECT_EQ(makeForm(nullptr)->urlFields().size(), 1u);
    EXPECT_EQ(makeForm(account({}))->urlFields().size(), 0u);
    EXPECT_EQ(makeForm(account({"x.fr"}))->urlFields().size(), 1u);
}

// The validator takes the text and the number of URL fields in the form, because an empty text is
// only wrong next to other fields.
TEST_F(InternetAccountFormTest, TheUrlValidatorParsesStrictlyAndRefusesSeveralEmptyFields) {
    struct Case {
        const char* text;
        int fields;
        std::optional<QString> error;
    };
    // The accepted cases show that neither a scheme nor a web scheme is required: "example.com"
    // and "mailto:x@y" both pass. The refused ones break the syntax, with a space in the host or
    // the path, an unclosed bracket, a percent sign without hex digits, or a port that is no
    // number. The last two have the same empty text and differ by the field count alone, 1 against
    // 2.
    const Case cases[] = {
        {"example.com", 1, std::nullopt},
        {"www.site.fr/login", 2, std::nullopt},
        {"https://example.com/path?q=1", 1, std::nullopt},
        {"mailto:x@y", 1, std::nullopt},
        {"http://[::1]:8080/", 1, std::nullopt},
        {"http://a b", 1, "Invalid url"},
        {"https://[::1", 1, "Invalid url"},
        {"https://site.fr/a b", 1, "Invalid url"},
        {"%zz", 1, "Invalid url"},
        {"http://a:b:c", 1, "Invalid url"},
        {"", 1, std::nullopt},
        {"", 2, "Cannot have several empty urls."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InternetAccountFormWidget::urlError(QString::fromUtf8(c.text), c.fields), c.error);
    }
    // In the form: the empty one of two fields carries the error; nothing is sent.
    auto* form = makeForm(nullptr);
    form->titleField()->setText("Title");
    // The null account already gave one field, so this makes two. Filling index 0 leaves index 1
    // as the empty one that must be blamed.
    form->addUrlField();
    form->urlFields()[0]->setText("site.fr");
    form->saveButton()->click();
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(form->urlFields()[1]->errorText(), std::optional<QString>("Cannot have several empty urls."));
    EXPECT_EQ(form->urlFields()[0]->errorText(), std::nullopt);
}

TEST_F(InternetAccountFormTest, SubmissionHandsTheTextsUntrimmedWithEmptyUrlsAndNoEmptyOrHiddenNote) {
    // The title is required, the rest may be empty.
    auto* form = makeForm(nullptr);
    // The title is still empty, so this click must stop at validation and never reach the
    // callback.
    form->saveButton()->click();
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(form->titleField()->errorText(), std::optional<QString>("This field is required"));
    form->titleField()->setText(" Title ");
    form->saveButton()->click();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].name, " Title ");
    EXPECT_EQ(submitted[0].login, "");
    EXPECT_EQ(submitted[0].password, "");
    // The single empty field is sent as a list holding one empty string, not as an empty list.
    // Whoever receives the form has to expect empty entries.
    EXPECT_EQ(submitted[0].urls, QStringList{""});
    EXPECT_EQ(submitted[0].note, std::nullopt);
    EXPECT_EQ(submitted[0].totp, std::nullopt);
    // A form without an account still has a parent to hand over, and it is "0_0".
    EXPECT_EQ(parents, QStringList{"0_0"});

    // A shown note is sent when not empty.
    form->showNote();
    form->noteField()->setText(" my note ");
    form->loginField()->setText(" me ");
    form->passwordField()->setText(" pw ");
    form->urlFields()[0]->setText("site.fr");
    // The same form submits a second time. Submitting does not lock the form by itself; that takes
    // setSaveEnabled(false) from its owner.
    form->saveButton()->click();
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[1].note, std::optional<QString>(" my note "));
    EXPECT_EQ(submitted[1].login, " me ");
    EXPECT_EQ(submitted[1].password, " pw ");
    EXPECT_EQ(submitted[1].urls, QStringList{"site.fr"});
}

// Runs the same steps once with Cancel and once with Delete, so that each expectation on the row,
// the menu entry and the submitted key flips with the answer alone.
TEST_F(InternetAccountFormTest, TheKeyIsRemovedOnlyOnConfirmation) {
    const TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV");
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // The fixture outlives one round of the loop, so the submission of the first round must go
        // or the count of 1 below would fail in the second.
        submitted.clear();
        auto* form = makeForm(account({}, key));
        EXPECT_FALSE(form->totpRow()->isHidden());
        // The mask has one bullet for each character of the secret: JBSWY3DPEHPK3PXP has 16
        // characters and gives 16 bullets.
        EXPECT_EQ(form->totpLabel()->text(), "TOTP code - " + QString(16, QChar(0x2022)));
        form->totpDeleteButton()->click();
        auto* dialog = top<ModalRoute>();
        ASSERT_NE(dialog, nullptr);
        QPushButton* answer = nullptr;
        // The button is found by its caption, ignoring case, so a different capitalisation in the
        // dialog does not break the test. If no caption fits, answer stays null and the assertion
        // below ends the test.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().compare(confirm ? "Delete" : "Cancel", Qt::CaseInsensitive) == 0) answer = button;
        ASSERT_NE(answer, nullptr);
        answer->click();
        testsupport::drainEvents();
        EXPECT_EQ(form->totpRow()->isHidden(), confirm);
        // "TOTP" is offered under "Add a field" just while the form holds no key, so the entry
        // comes back when the key is deleted and stays away when the deletion is cancelled.
        EXPECT_EQ(form->addFieldEntries().contains("TOTP"), confirm);
        form->saveButton()->click();
        ASSERT_EQ(submitted.size(), 1u);
        EXPECT_EQ(submitted[0].totp, confirm ? std::nullopt : std::optional<TotpUrlDescriptor>(key));
    }
}

// The third argument of makeForm decides what Enter does: in creation it passes the focus from the
// title to the login, in edition it submits from the field it is pressed in.
TEST_F(InternetAccountFormTest, EnterMovesOnInCreationAndSubmitsInEdition) {
    auto* creation = makeForm(nullptr, true);
    creation->titleField()->setText("T");
    creation->titleField()->lineEdit()->setFocus();
    QTest::keyClick(creation->titleField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(creation->loginField()->lineEdit()->hasFocus());
    EXPECT_TRUE(submitted.empty());

    auto* edition = makeForm(account({"a.fr"}), false);
    edition->titleField()->lineEdit()->setFocus();
    QTest::keyClick(edition->titleField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted.size(), 1u);
    // Enter does not go through the button, so disabling Save has to hold back the key as well.
    // The count stays at 1 while Save is off and reaches 2 once it is on again.
    edition->setSaveEnabled(false);
    QTest::keyClick(edition->urlFields()[0]->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted.size(), 1u);
    edition->setSaveEnabled(true);
    QTest::keyClick(edition->urlFields()[0]->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted.size(), 2u);
}

// The keyboard on the form: Tab walks the page in its order, the URL fields,
// then "Add a field", then Save; a field added from "Add a field" with the
// keys takes the focus (what is typed next goes into it) and its place in
// that order.
TEST_F(InternetAccountFormTest, TabFollowsThePageAndAFieldAddedWithTheKeysTakesTheFocus) {
    auto* form = makeForm(account({"a.fr"}), false);
    // The widgets Tab reaches from start up to Save (at most 12 presses).
    const auto tabsFrom = [](QWidget* start, QWidget* save) {
        std::vector<QWidget*> reached;
        start->setFocus(Qt::TabFocusReason);
        // The focus is checked before each press, so Save is recorded as the last widget and then
        // ends the walk, while start itself is not in the list. The limit of 12 keeps the loop
        // finite if the tab order never reaches Save.
        for (int press = 0; press < 12 && QApplication::focusWidget() != save; ++press) {
            // The key goes to whichever widget has the focus at that moment, so the walk follows
            // the real tab order and not a list assumed by the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.push_back(QApplication::focusWidget());
        }
        return reached;
    };
    // Opens "Add a field" from the keyboard and chooses its entry at index.
    const auto addWithKeys = [form](int index) {
        form->addFieldButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->addFieldButton(), Qt::Key_Space);
        testsupport::drainEvents();
        QMenu* menu = form->addFieldButton()->menu();
        ASSERT_TRUE(menu->isVisible());
        // The menu opens with no entry highlighted and the first Down selects entry 0, hence index
        // + 1 presses: one for index 0, two for index 1.
        for (int i = 0; i <= index; ++i) QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        testsupport::drainEvents();
    };
    // With one URL field its remove button is hidden, so Tab goes directly to "Add a field" and
    // then to Save.
    EXPECT_EQ(tabsFrom(form->urlFields()[0]->lineEdit(), form->saveButton()),
              (std::vector<QWidget*>{form->addFieldButton(), form->saveButton()}));

    addWithKeys(0);  // Url
    ASSERT_EQ(form->urlFields().size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), form->urlFields()[1]->lineEdit());
    // The keys go to the focused widget and not to the field by name, so the text lands in the new
    // field only if it really took the focus.
    QTest::keyClicks(QApplication::focusWidget(), "b.fr");
    EXPECT_EQ(form->urlFields()[1]->text(), "b.fr");
    // The new field and its remove button must come between the first field and "Add a field".
    // Widgets created later would otherwise follow in the order of their creation, after Save.
    EXPECT_EQ(tabsFrom(form->urlFields()[0]->lineEdit(), form->saveButton()),
              (std::vector<QWidget*>{form->urlFields()[1]->lineEdit(), form->urlRemoveButton(1), form->addFieldButton(),
                                     form->saveButton()}));

    addWithKeys(1);  // Note
    EXPECT_EQ(QApplication::focusWidget(), form->noteField()->editor());
    QTest::keyClicks(QApplication::focusWidget(), "kept");
    EXPECT_EQ(form->noteField()->text(), "kept");
    // Starting at the last remove button shows that the note has its place after the URL fields
    // and before "Add a field".
    EXPECT_EQ(tabsFrom(form->urlRemoveButton(1), form->saveButton()),
              (std::vector<QWidget*>{form->noteField()->editor(), form->addFieldButton(), form->saveButton()}));
}

// Typing in the title filters the website pills, and choosing a pill writes back to both the title
// and the first URL.
TEST_F(InternetAccountFormTest, WebsiteSuggestionsFilterIgnoringCaseAndReplaceTheFirstUrl) {
    setWebsites({{"Amazon", "https://amazon.fr"}, {"Zalando", "https://zalando.fr"}, {"Ameli", "https://ameli.fr"}});
    auto* form = makeForm(nullptr);
    WebsiteSuggestions* row = form->websiteSuggestions();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->pills()->pillModel()->texts(), (QStringList{"Amazon", "Zalando", "Ameli"}));
    QTest::keyClicks(form->titleField()->lineEdit(), "AM");
    EXPECT_EQ(row->pills()->pillModel()->texts(), (QStringList{"Amazon", "Ameli"}));
    EXPECT_FALSE(row->isHidden());
    // The title is now "AMx", which fits no website, so the pills are hidden.
    QTest::keyClicks(form->titleField()->lineEdit(), "x");
    EXPECT_TRUE(row->pills()->isHidden());
    form->titleField()->lineEdit()->clear();
    QTest::keyClicks(form->titleField()->lineEdit(), "zal");
    EXPECT_EQ(row->pills()->pillModel()->texts(), QStringList{"Zalando"});
    EXPECT_FALSE(row->pills()->isHidden());

    // A second URL and a typed first one show the reach of a choice: index 0 is overwritten even
    // though it was filled by hand, and index 1 is left alone.
    form->addUrlField("second.fr");
    form->urlFields()[0]->setText("typed.fr");
    testsupport::drainEvents();
    // Pills are painted inside one view and are not widgets, so the click has to be aimed at the
    // rectangle of pill 0 in viewport coordinates. The events drained just before bring the layout
    // up to date for it.
    QTest::mouseClick(row->pills()->viewport(), Qt::LeftButton, {}, row->pills()->pillRect(0).center());
    EXPECT_EQ(form->titleField()->text(), "Zalando");
    ASSERT_EQ(form->urlFields().size(), 2u);
    EXPECT_EQ(form->urlFields()[0]->text(), "https://zalando.fr");
    EXPECT_EQ(form->urlFields()[1]->text(), "second.fr");
    websiteListState().setValue(nullptr);
}

// The row is first measured by itself with 5001 logins, then checked inside a form for how it
// treats letter case.
TEST_F(InternetAccountFormTest, LoginSuggestionsLeaveOutTheTypedLoginAndCostOneResetForThousands) {
    QStringList known;
    for (int i = 0; i < 5000; ++i) known.append(QStringLiteral("user%1@mail.fr").arg(i));
    known.append("Me@Site.fr");
    loginSuggestionsState().setValue(std::make_shared<const QStringList>(known));

    LoginSuggestions row(QString(), [](const QString&) {});
    // Counts model resets from here on, after the constructor has filled the row. Each setTyped
    // may cost one reset, however many logins come or go.
    QSignalSpy resets(row.pills()->pillModel(), &QAbstractItemModel::modelReset);
    // No known login contains an "x", so the whole list empties in this single step.
    row.setTyped("x");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(row.pills()->isHidden());
    row.setTyped(QString());
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(row.pills()->pillModel()->rowCount(), 5001);
    // The row holds the pill view, what that view contains, and nothing more. A widget for each
    // pill would add thousands to this count and slow down every keystroke.
    EXPECT_EQ(row.findChildren<QWidget*>().size(), row.pills()->findChildren<QWidget*>().size() + 1);

    auto* form = makeForm(nullptr);
    QTest::keyClicks(form->loginField()->lineEdit(), "me@site.fr");
    EXPECT_EQ(form->loginSuggestions()->pills()->pillModel()->texts(), QStringList{"Me@Site.fr"});
    form->loginField()->lineEdit()->setText("Me@Site.fr");
    // QLineEdit::setText does not emit textEdited as typing does, so the text is also handed to
    // the row directly.
    form->loginSuggestions()->setTyped("Me@Site.fr");
    EXPECT_TRUE(form->loginSuggestions()->pills()->pillModel()->texts().isEmpty());
    EXPECT_TRUE(form->loginSuggestions()->pills()->isHidden());
    loginSuggestionsState().setValue(std::make_shared<const QStringList>());
}

// A suggestion row takes room only while it shows pills: no empty band for
// suggestions that are not there. Its room opens and closes as a slide that
// starts from where the form stood, never as a jump.
TEST_F(InternetAccountFormTest, SuggestionRowsTakeRoomOnlyWhileTheyShowAndSlideInsteadOfJumping) {
    setWebsites({{"Amazon", "https://amazon.fr"}, {"Ameli", "https://ameli.fr"}});
    loginSuggestionsState().setValue(std::make_shared<const QStringList>(QStringList{"me@site.fr", "other@site.fr"}));
    auto* form = makeForm(nullptr);
    testsupport::drainEvents();
    // The password field lies below both suggestion rows, so its top shows the room that the two
    // take together. mapTo gives the position relative to the form, whatever containers lie
    // between.
    const auto passwordTop = [form] { return form->passwordField()->mapTo(form, QPoint(0, 0)).y(); };
    const auto settle = [] {
        testsupport::drainEvents();
        // The layout follows the rows' heights.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    // The reference for all later positions, taken while both rows are open. Each closed row must
    // lift the password field by exactly its openHeight.
    const int withBoth = passwordTop();
    WebsiteSuggestions* websites = form->websiteSuggestions();
    LoginSuggestions* logins = form->loginSuggestions();
    ASSERT_FALSE(websites->pills()->isHidden());
    ASSERT_FALSE(logins->pills()->isHidden());
    EXPECT_EQ(websites->height(), websites->openHeight());

    QTest::keyClicks(form->titleField()->lineEdit(), "My own site");  // no website matches
    // The pills disappear at once and only the room they took slides shut. On opening it is the
    // same: the pills are there while the room still grows.
    EXPECT_TRUE(websites->pills()->isHidden());
    EXPECT_TRUE(websites->isAnimating()) << "the room closes as a slide";
    // Jumps to the end of the slide so that the heights below do not depend on timing.
    websites->finishAnimation();
    settle();
    EXPECT_EQ(websites->height(), 0);
    EXPECT_EQ(passwordTop(), withBoth - websites->openHeight());

    QTest::keyClicks(form->loginField()->lineEdit(), "zzz");  // no login matches
    EXPECT_TRUE(logins->isAnimating());
    logins->finishAnimation();
    settle();
    EXPECT_TRUE(logins->pills()->isHidden());
    EXPECT_EQ(passwordTop(), withBoth - websites->openHeight() - logins->openHeight());

    form->loginField()->lineEdit()->clear();
    QTest::keyClicks(form->loginField()->lineEdit(), "me");  // one matches
    EXPECT_FALSE(logins->pills()->isHidden());
    EXPECT_TRUE(logins->isAnimating());
    logins->finishAnimation();
    settle();
    EXPECT_EQ(passwordTop(), withBoth - websites->openHeight());
    websiteListState().setValue(nullptr);
    loginSuggestionsState().setValue(std::make_shared<const QStringList>());
}

// More pills than the form's width: they scroll above a thin bar of the drop-down
// lists' look (no arrows), which leaves the pills their whole height.
TEST_F(InternetAccountFormTest, ARowWiderThanTheFormScrollsAboveAThinBar) {
    std::vector<WebsiteConfig> sites;
    for (int i = 0; i < 30; ++i) sites.push_back({QStringLiteral("Website %1").arg(i), QStringLiteral("https://w%1.fr").arg(i)});
    setWebsites(std::move(sites));
    auto* form = makeForm(nullptr);
    SuggestionPills* pills = form->websiteSuggestions()->pills();
    // The row opens with a slide, so it is brought to its end first; a bar measured halfway would
    // have less than the final height to fit in.
    form->websiteSuggestions()->finishAnimation();
    testsupport::drainEvents();
    QScrollBar* bar = pills->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_LE(bar->height(), 8);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get a height. A
    // pill from 0 with a height of 30 has its bottom at 29 and needs a viewport of at least 30.
    EXPECT_GE(pills->viewport()->height(), pills->pillRect(0).bottom() + 1);
    // No arrows: the handle runs from the bar's one end to the other.
    const auto handleAt = [bar](int value, int x) {
        bar->setValue(value);
        // Samples one pixel three rows above the lower edge of the bar. It counts as the handle
        // when it is not fully transparent and its grey value is below 230, so a change to lighter
        // handle colours has to be matched here.
        const QColor colour = bar->grab().toImage().pixelColor(x, bar->height() - 3);
        return colour.alpha() > 0 && qGray(colour.rgb()) < 230;
    };
    EXPECT_TRUE(handleAt(bar->minimum(), 2));
    EXPECT_TRUE(handleAt(bar->maximum(), bar->width() - 3));
    // The counter-check: scrolled to the right end, the left end must not look like the handle.
    // Without it a bar that is dark over its whole length would pass the two checks above.
    EXPECT_FALSE(handleAt(bar->maximum(), 2));
    websiteListState().setValue(nullptr);
}

// A row with no candidate at all (no website list, no known login) leaves no
// blank band: the fields follow one another as everywhere else in the form.
TEST_F(InternetAccountFormTest, RowsWithoutAnyCandidateTakeNoRoom) {
    websiteListState().setValue(nullptr);
    loginSuggestionsState().setValue(std::make_shared<const QStringList>());
    auto* form = makeForm(nullptr);
    testsupport::drainEvents();
    // Without any candidate the row itself is hidden, not just its pills.
    EXPECT_TRUE(form->websiteSuggestions()->isHidden());
    EXPECT_TRUE(form->loginSuggestions()->isHidden());
    const auto top = [form](QWidget* field) { return field->mapTo(form, QPoint(0, 0)).y(); };
    // The gap is measured from the lower edge of one field to the top of the next. The two gaps
    // must be equal, since a leftover band from either row would widen one of them.
    const int titleToLogin = top(form->loginField()) - top(form->titleField()) - form->titleField()->height();
    const int loginToPassword = top(form->passwordField()) - top(form->loginField()) - form->loginField()->height();
    EXPECT_EQ(loginToPassword, titleToLogin);
    // Nothing as high as a pill row may lie above the title either.
    EXPECT_LT(top(form->titleField()), SuggestionPills::rowHeight);
}

TEST_F(InternetAccountFormTest, AFormFromALinkHoldsTheIssuerTheNameAndTheMaskedKeyWithoutUrl) {
    // The issuer becomes the title, the name becomes the login, and the eight characters of the
    // secret become eight bullets.
    TotpInitialData data{"Issuer", QString("alice"), TotpUrlDescriptor::fromSecret("ABCDEFGH")};
    auto* screen = new InternetAccountCreationScreen(data);
    navigator->push(screen);
    testsupport::drainEvents();
    InternetAccountFormWidget* form = screen->form();
    EXPECT_EQ(form->titleField()->text(), "Issuer");
    EXPECT_EQ(form->loginField()->text(), "alice");
    // Unlike a creation form opened without data, which starts with one empty URL field, a form
    // from a link starts with none.
    EXPECT_TRUE(form->urlFields().empty());
    EXPECT_EQ(form->totpLabel()->text(), "TOTP code - ••••••••");
    EXPECT_FALSE(form->addFieldEntries().contains("TOTP"));
    // The row only displays the masked key, so neither Tab nor a click may leave the focus on it.
    EXPECT_EQ(form->totpRow()->focusPolicy(), Qt::NoFocus);
}

TEST_F(InternetAccountFormTest, TheCreationScreenKeepsSaveOffWhileTheStoryRuns) {
    auto* screen = new InternetAccountCreationScreen();
    navigator->push(screen);
    testsupport::drainEvents();
    InternetAccountFormWidget* form = screen->form();
    form->titleField()->setText("T");
    form->saveButton()->click();
    ASSERT_EQ(stories.stories->calls.size(), 1u);
    EXPECT_FALSE(form->saveButton()->isEnabled());
    // Calls the submission directly, past the disabled button. The count stays at 1, so the guard
    // sits in the form and not just in the button.
    form->onSubmitForm();
    EXPECT_EQ(stories.stories->calls.size(), 1u);
    // An error gives Save back so that the user can try again, and the next click starts a second
    // call.
    stories.stories->calls[0].onError();
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: An error occurred."});
    form->saveButton()->click();
    ASSERT_EQ(stories.stories->calls.size(), 2u);
    stories.stories->calls[1].onSuccess();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown.last(), "success: Account created");
}

// A story in edition reports twice: onChangesQueued closes the screen, and onEdited comes later
// with the result.
TEST_F(InternetAccountFormTest, TheEditionToastFollowsHasChangeAndArrivesAfterThePop) {
    for (bool hasChange : {false, true}) {
        SCOPED_TRACE(hasChange);
        // Toasts and calls are kept across the rounds, so both are emptied for calls[0] and the
        // toast list to speak of the current round.
        fakes.toasts->shown.clear();
        stories.stories->calls.clear();
        auto* screen = new InternetAccountEditionScreen("missing");
        navigator->push(screen);
        testsupport::drainEvents();
        // No account has the id "missing", so the title starts empty and must be filled before the
        // form accepts to submit.
        screen->form()->titleField()->setText("T");
        screen->form()->saveButton()->click();
        ASSERT_EQ(stories.stories->calls.size(), 1u);
        EXPECT_EQ(stories.stories->calls[0].id, "missing");
        stories.stories->calls[0].onChangesQueued();
        testsupport::drainEvents();
        // By now the screen has been popped, so this callback must work without it. An edition
        // that changed nothing ends without any toast.
        stories.stories->calls[0].onEdited(hasChange);
        EXPECT_EQ(fakes.toasts->shown, hasChange ? QStringList{"success: Account edited"} : QStringList{});
    }
}

TEST_F(InternetAccountFormTest, TheKeyScreenAcceptsBase32OnlyAndReadsPastedLinks) {
    struct Case {
        const char* text;
        std::optional<QString> error;
    };
    // Base32 uses the letters and the digits 2 to 7, so 0, 1 and the hyphen are refused. Spaces
    // and lower case are accepted as people copy keys in groups, but spaces alone count as an
    // empty field.
    const Case cases[] = {{"ABCD EFGH", std::nullopt}, {"abcd 2345 67", std::nullopt}, {"   ", "This field is required"},
                          {"", "This field is required"}, {"ABC0", "Invalid format"}, {"ABC1", "Invalid format"},
                          {"AB-C", "Invalid format"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NewTotpScanScreen::keyError(QString::fromUtf8(c.text)), c.error);
    }

    auto pushScreen = [this] {
        // The result has two levels. The outer optional is filled once the screen has closed; the
        // inner one holds the descriptor, or nothing if the user went back.
        auto started = std::make_unique<Started<std::optional<TotpUrlDescriptor>>>(
            navigator->pushFor<TotpUrlDescriptor>(new NewTotpScanScreen));
        return std::make_pair(top<NewTotpScanScreen>(), std::move(started));
    };
    {
        auto [screen, started] = pushScreen();
        ASSERT_NE(screen, nullptr);
        screen->keyField()->lineEdit()->setFocus();
        QTest::keyClicks(screen->keyField()->lineEdit(), "ABCDEFGH");
        QTest::keyClick(screen->keyField()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        ASSERT_TRUE(started->done);
        ASSERT_TRUE(started->result && *started->result);
        EXPECT_EQ((*started->result)->secret, "ABCDEFGH");
    }
    {
        auto [screen, started] = pushScreen();
        QApplication::clipboard()->setText("otpauth://totp/Site:alice?secret=JBFHX9CSUMMI2IFV&period=60");
        screen->keyField()->lineEdit()->setFocus();
        // Pasting a link is enough: the screen reads it and closes with the descriptor, without
        // Return. The period of 60 must survive, which a bare key could not carry.
        QTest::keyClick(screen->keyField()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        testsupport::drainEvents();
        ASSERT_TRUE(started->done);
        ASSERT_TRUE(started->result && *started->result);
        EXPECT_EQ((*started->result)->secret, "JBFHX9CSUMMI2IFV");
        EXPECT_EQ((*started->result)->period, std::optional<int64_t>(60));
    }
    {
        auto [screen, started] = pushScreen();
        // The secret is valid but the period is no number. The link is refused as a whole: the
        // screen stays open with an error and nothing of the link is left in the field.
        QApplication::clipboard()->setText("otpauth://totp/Site:alice?secret=JBFHX9CSUMMI2IFV&period=abc");
        screen->keyField()->lineEdit()->setFocus();
        QTest::keyClick(screen->keyField()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        testsupport::drainEvents();
        EXPECT_FALSE(started->done);
        EXPECT_EQ(screen->keyField()->errorText(), std::optional<QString>("Invalid format"));
        EXPECT_EQ(screen->keyField()->text(), "");
        // The system clipboard is shared beyond this test, so the link is not left in it.
        QApplication::clipboard()->clear();
        navigator->pop();  // back: no descriptor
        testsupport::drainEvents();
        ASSERT_TRUE(started->done);
        // The outer optional is filled and the inner one is empty, which is how going back differs
        // from a screen still open.
        EXPECT_EQ(*started->result, std::nullopt);
    }
}

// The suggestions need both a weak password and the focus on its field, so the test moves the
// focus in and out while the password stays the same.
TEST_F(InternetAccountFormTest, StrengthSuggestionsShowOnlyWhileThePasswordHasTheFocus) {
    auto* form = makeForm(nullptr);
    form->loginField()->lineEdit()->setFocus();
    testsupport::drainEvents();
    EXPECT_TRUE(form->shownStrengthSuggestions().isEmpty());
    form->passwordField()->lineEdit()->setFocus();
    QTest::keyClicks(form->passwordField()->lineEdit(), "password");
    testsupport::drainEvents();
    EXPECT_FALSE(form->strengthWarningRow()->isHidden());
    EXPECT_FALSE(form->shownStrengthSuggestions().isEmpty());
    form->loginField()->lineEdit()->setFocus();
    testsupport::drainEvents();
    EXPECT_TRUE(form->shownStrengthSuggestions().isEmpty());
}

// Opens the generator twice on the same weak password, first closing it and then choosing, to show
// that only a choice touches the field, the mask and the clipboard.
TEST_F(InternetAccountFormTest, AGeneratedPasswordIsShownInClearWithTheCursorAtItsEndAndReestimated) {
    auto* form = makeForm(nullptr);
    form->passwordField()->lineEdit()->setFocus();
    QTest::keyClicks(form->passwordField()->lineEdit(), "password");
    testsupport::drainEvents();
    // Kept as the reference for the comparison after the choice, so the test does not rely on a
    // particular score.
    const int weakScore = form->strength().score;
    ASSERT_FALSE(form->strengthWarningRow()->isHidden());
    ASSERT_TRUE(form->isPasswordObscured());

    // Closed: the password stays as typed, still masked.
    form->generatorButton()->click();
    testsupport::drainEvents();
    ASSERT_NE(top<PasswordGenerator>(), nullptr);
    top<PasswordGenerator>()->closeButton()->click();
    testsupport::drainEvents();
    EXPECT_EQ(form->passwordField()->text(), "password");
    EXPECT_TRUE(form->isPasswordObscured());
    EXPECT_EQ(form->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(fakes.clipboard->copies.empty());

    // Chosen: shown in clear, the cursor at its end without a selection, estimated again.
    form->passwordField()->lineEdit()->selectAll();
    form->generatorButton()->click();
    testsupport::drainEvents();
    PasswordGenerator* sheet = top<PasswordGenerator>();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->row(PasswordGenerator::withSpecialCharacters), Qt::LeftButton);
    testsupport::drainEvents();
    // Taken from the same function and length as the generator's answer, so the expectation
    // follows if the initial length changes.
    const QString generated = FixedGenerators::strong(PasswordGenerator::initialLength);
    EXPECT_EQ(form->passwordField()->text(), generated);
    EXPECT_FALSE(form->isPasswordObscured());
    EXPECT_EQ(form->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->passwordField()->lineEdit()->cursorPosition(), generated.size());
    EXPECT_FALSE(form->passwordField()->lineEdit()->hasSelectedText());
    EXPECT_GT(form->strength().score, weakScore);
    EXPECT_TRUE(form->strengthWarningRow()->isHidden());
    ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
    // Choosing a password also copies it, once, and the copy must be marked as sensitive.
    EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
}

TEST_F(InternetAccountFormTest, InEditionEnterSubmitsNothingWhileTheStoryRunsAndSubmitsAgainAfterAnError) {
    // A route below the edition screen gives the pop something to return to, and lets the test
    // check that exactly one screen was closed.
    auto* vault = new Route(QStringLiteral("VaultScreen"));
    navigator->push(vault);
    auto* screen = new InternetAccountEditionScreen("missing");
    navigator->push(screen);
    testsupport::drainEvents();
    InternetAccountFormWidget* form = screen->form();
    QLineEdit* title = form->titleField()->lineEdit();
    title->setFocus();
    QTest::keyClicks(title, "T");
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_EQ(stories.stories->calls.size(), 1u);
    EXPECT_EQ(stories.stories->calls[0].form.name, "T");
    EXPECT_FALSE(form->saveButton()->isEnabled());
    // Return is tried from two different fields while the story runs, as each field has its own
    // way to submit and all must respect the disabled Save.
    QTest::keyClick(title, Qt::Key_Return);
    QTest::keyClick(form->loginField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(stories.stories->calls.size(), 1u);

    stories.stories->calls[0].onError();
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: An error occurred."});
    // An error must not cost the user what was typed, since the same text is sent again by the
    // next Return.
    EXPECT_EQ(title->text(), "T");
    QTest::keyClick(form->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(stories.stories->calls.size(), 2u);

    // The screen gone before the story ends: the toast still shows, nothing else is touched.
    stories.stories->calls[1].onChangesQueued();
    testsupport::drainEvents();
    EXPECT_EQ(navigator->top(), vault);
    stories.stories->calls[1].onError();
    EXPECT_EQ(fakes.toasts->shown.last(), "error: An error occurred.");
    // Two errors were reported, one with the screen open and one after it closed, and each gave
    // exactly one toast.
    EXPECT_EQ(fakes.toasts->shown.size(), 2);
}

}  // namespace
