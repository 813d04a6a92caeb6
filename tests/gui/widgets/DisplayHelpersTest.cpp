/*
 * Checks the texts, icons and colors that the display helpers derive from plain values, then
 * drives the define-password flow through a real App. The helper tests are tables or direct calls,
 * with the language switched by scoped objects where texts are compared in English and French. The
 * flow tests share a fixture that starts the coroutine, waits for the new-password screen, pops it
 * with or without a password and waits for the end. What happened is then read from the scripted
 * stories' call log, the visible toasts and the record of onDone calls.
 */
#include "gui/widgets/DisplayHelpers.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/app/App.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/DefinePassword.h"
#include "gui/widgets/TessarynToasts.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingBannerAndPasswordStories.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace display_helpers_test {
namespace {

// The unit is the microsecond, to match usSinceEpoch. A day is 86,400,000,000 of them, which
// overflows 32 bits, hence int64_t throughout.
constexpr int64_t kHelperSecond = 1'000'000;
constexpr int64_t kHelperMinute = 60 * kHelperSecond;
constexpr int64_t kHelperHour = 60 * kHelperMinute;
constexpr int64_t kHelperDay = 24 * kHelperHour;

TEST(DisplayHelpersTest, RemainingTimeCutsTowardZeroInEachUnit) {
    struct Case {
        int64_t remaining;
        const char16_t* english;
        const char16_t* french;
    };
    // Days are used from two full days on; below that the text stays in hours, so 1 day 23 hours
    // reads 47 hours. Fractions are dropped, never rounded: one microsecond short of 2 hours gives
    // 1 hour, and 90 seconds give 1 minute. A full second left is still "less than a minute",
    // while half a second already counts as expired, like any past date.
    const std::vector<Case> cases = {
        {2 * kHelperDay, u"2 days left", u"2 jours restants"},
        {kHelperDay + 23 * kHelperHour, u"47 hours left", u"47 heures restantes"},
        {kHelperDay + kHelperMinute, u"24 hours left", u"24 heures restantes"},
        {2 * kHelperHour - 1, u"1 hour left", u"1 heure restante"},
        {90 * kHelperMinute, u"1 hour left", u"1 heure restante"},
        {59 * kHelperMinute + 59 * kHelperSecond, u"59 minutes left", u"59 minutes restantes"},
        {90 * kHelperSecond, u"1 minute left", u"1 minute restante"},
        {59 * kHelperSecond, u"less than a minute left", u"moins d'une minute restante"},
        {kHelperSecond, u"less than a minute left", u"moins d'une minute restante"},
        {kHelperSecond / 2, u"expired", u"expirée"},
        {-3 * kHelperDay, u"expired", u"expirée"},
    };
    // A fixed present is passed in, so the cases right at a unit's edge do not depend on the clock
    // or on how long the test runs.
    const DateTimeValue now{1'700'000'000LL * kHelperSecond, true};
    for (const Case& c : cases) {
        const DateTimeValue date{now.usSinceEpoch + c.remaining, true};
        {
            // The inner block ends the English scope before the French one starts, so the two
            // never overlap.
            guitest::ScopedLanguage language(AppLanguage::english);
            EXPECT_EQ(remainingTimeFromDate(date, AppLocalizations::current(), now), QString::fromUtf16(c.english));
        }
        guitest::ScopedLanguage language(AppLanguage::french);
        EXPECT_EQ(remainingTimeFromDate(date, AppLocalizations::current(), now), QString::fromUtf16(c.french));
    }
}

TEST(DisplayHelpersTest, StrengthDescriptionsByKindCountAndEntropy) {
    struct Case {
        AggStrength agg;
        int64_t count;
        EntropicStrength entropy;
        const char16_t* english;
        const char16_t* french;
    };
    // The entropy picks the opening words, the count the reuse part and the aggregate the closing
    // advice: orange, 2, strong gives "Robust but reused 2 times. Think about changing it." A
    // count of 0 reads as unique or not reused. An unknown aggregate overrides the rest, so its
    // count of 4 is not shown, whereas an unknown entropy under red reads as robust. English joins
    // medium strength and reuse with "and" under orange but "but" under red; French uses "et" for
    // both.
    const std::vector<Case> cases = {
        {AggStrength::unknown, 4, EntropicStrength::weak,
         u"The password strength could not be evaluated. Please contact us.",
         u"La force du mot de passe n'a pas pu être évaluée. Veuillez nous contacter."},
        {AggStrength::green, 0, EntropicStrength::strong, u"Robust and unique, it's perfect!",
         u"Robuste et unique, c'est parfait\u00A0!"},
        {AggStrength::orange, 0, EntropicStrength::medium, u"Somewhat weak but not reused. Think about changing it.",
         u"Assez faible mais non réutilisé. Pensez à le changer."},
        {AggStrength::orange, 2, EntropicStrength::medium,
         u"Somewhat weak and reused 2 times. Think about changing it.",
         u"Assez faible et réutilisé 2 fois. Pensez à le changer."},
        {AggStrength::orange, 2, EntropicStrength::strong, u"Robust but reused 2 times. Think about changing it.",
         u"Robuste mais réutilisé 2 fois. Pensez à le changer."},
        {AggStrength::red, 0, EntropicStrength::weak, u"Very weak (but unique). Change it urgently!",
         u"Très faible (mais unique). À changer d'urgence\u00A0!"},
        {AggStrength::red, 3, EntropicStrength::weak, u"Very weak and reused 3 times. Change it urgently!",
         u"Très faible et réutilisé 3 fois. À changer d'urgence\u00A0!"},
        {AggStrength::red, 3, EntropicStrength::medium, u"Somewhat weak but reused 3 times. Change it urgently!",
         u"Assez faible et réutilisé 3 fois. À changer d'urgence\u00A0!"},
        {AggStrength::red, 12, EntropicStrength::unknown, u"Robust but reused 12 times. Change it urgently!",
         u"Robuste mais réutilisé 12 fois. À changer d'urgence\u00A0!"},
    };
    for (const Case& c : cases) {
        const DetailedStrength strength{c.agg, c.count, c.entropy};
        {
            guitest::ScopedLanguage language(AppLanguage::english);
            EXPECT_EQ(strengthDescription(strength), QString::fromUtf16(c.english));
        }
        guitest::ScopedLanguage language(AppLanguage::french);
        EXPECT_EQ(strengthDescription(strength), QString::fromUtf16(c.french));
    }
    EXPECT_EQ(strengthGlyphName(AggStrength::red), QStringLiteral("gpp_bad"));
    EXPECT_EQ(strengthColor(AggStrength::unknown), QColor(0xC0, 0xC3, 0xD0));
    EXPECT_EQ(strengthIconForList({AggStrength::green, 0, EntropicStrength::strong}).size(), QSize(30, 30));
}

TEST(DisplayHelpersTest, HiddenTextHasOneBulletPerCodeUnit) {
    EXPECT_EQ(hideCharacters(QString()), QString());
    EXPECT_EQ(hideCharacters(QStringLiteral("abc")), QStringLiteral("•••"));
    // The emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units, so this
    // two-character text has length 3 and gives three bullets.
    EXPECT_EQ(hideCharacters(QString::fromUtf8("a😀")), QStringLiteral("•••"));
}

TEST(DisplayHelpersTest, CredentialIconsByKindAndANeutralOneReportedOtherwise) {
    // Installed before the first lookup, so that it catches any report made by the calls below.
    ScopedRecordingReporter reporter;
    const SecureCodeState code({QStringLiteral("1_1"), QStringLiteral("Door"), QStringLiteral("0_0"), QStringLiteral("1234")});
    InternetAccountState::Fields accountFields;
    accountFields.id = QStringLiteral("1_2");
    const InternetAccountState account(accountFields);
    ConnectorAccountState::Fields connectorFields;
    connectorFields.id = QStringLiteral("1_3");
    const ConnectorAccountState connector(connectorFields);
    const FolderState folder({QStringLiteral("1_4"), QStringLiteral("Folder"), QStringLiteral("0_0")});
    EXPECT_EQ(credentialElementIcon(code), QStringLiteral("assets/icons/digicode.svg"));
    EXPECT_EQ(credentialElementIcon(account), QStringLiteral("assets/icons/website.svg"));
    EXPECT_EQ(credentialElementIcon(connector), QStringLiteral("assets/icons/logo-margin.svg"));
    // Checked before the folder is looked up, which ties the single report counted afterwards to
    // the folder alone.
    EXPECT_TRUE(reporter->reports.empty());
    EXPECT_EQ(credentialElementIcon(folder), QString::fromLatin1(kNeutralCredentialIcon));
    // An ASSERT, because the next line reads reports[0], which would be out of range on an empty
    // list.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].message, QStringLiteral("No icon for type FolderState"));
    // A non-empty default size shows that each path leads to an image that can be loaded, the
    // neutral fallback included.
    for (const char* path : {"assets/icons/digicode.svg", "assets/icons/website.svg", "assets/icons/logo-margin.svg",
                             kNeutralCredentialIcon}) {
        EXPECT_FALSE(SvgGenImage(QString::fromLatin1(path)).defaultSize().isEmpty()) << path;
    }
}

// The define-password flow, with the new-password screen a placeholder that
// the test pops with the password (or without).
class DefinePasswordTest : public ::testing::Test {
protected:
    // The members are already constructed when this body runs, so the fakes and the stories are in
    // place before the window appears.
    DefinePasswordTest() { guitest::showActive(app); }

    // Runs the flow; answer pops the new-password screen once it is shown.
    void run(std::optional<QString> answer) {
        bool finished = false;
        // The coroutine reaches its captures through the lambda object, so the lambda is a named
        // local that outlives the task. Called as a temporary, it would be gone by the first
        // resumption.
        auto flow = [&]() -> QCoro::Task<> {
            co_await onDefinePasswordPressed([&] { calls.append(QStringLiteral("onDone")); });
            finished = true;
        };
        QCoro::Task<> task = flow();
        testsupport::spinUntil(
            [&] { return app.navigator().top()->routeName() == QStringLiteral("CreateMasterPasswordScreen"); });
        // The placeholder keeps the screen's arguments.
        auto* placeholder = dynamic_cast<PlaceholderPage*>(app.navigator().top());
        // In this helper an ASSERT leaves only run(), not the calling test, whose own checks still
        // follow.
        ASSERT_NE(placeholder, nullptr);
        EXPECT_TRUE(placeholder->argumentLines().join(u'|').contains(QStringLiteral("Choose a master password")));
        // Popping with a value hands the password to the waiting flow; popping without one stands
        // for the user leaving the screen.
        if (answer) app.navigator().pop(*answer);
        else app.navigator().pop();
        // The coroutine holds references to this function's locals, so run() must not return
        // before it has finished.
        testsupport::spinUntil([&] { return finished; });
    }
    QString toastText() const {
        // An empty string means that no toast is visible; otherwise the front one is read.
        const auto shown = shellToasts()->visibleToasts();
        return shown.empty() ? QString() : shown.front()->text();
    }

    // The order of the members matters: the registration needs the stories, and the App comes
    // after both. Destruction runs in reverse, so the App goes while the fakes and the registered
    // stories still exist.
    guitest::ScopedShellFakes fakes;
    std::shared_ptr<ScriptedMasterPasswordStories> stories = std::make_shared<ScriptedMasterPasswordStories>();
    ScopedStoryInterface<MasterPasswordScreenStories> registration{stories};
    App app;
    QStringList calls;
};

TEST_F(DefinePasswordTest, SavedShowsTheSuccessToastThenCallsOnDone) {
    run(QStringLiteral("n3w-Passw0rd!"));
    // The log shows the order as well: the special-character rule is asked for before the password
    // is sent.
    EXPECT_EQ(stories->calls, (QStringList{"ask:true", "password:n3w-Passw0rd!"}));
    EXPECT_EQ(toastText(), QStringLiteral("Password saved"));
    EXPECT_EQ(shellToasts()->visibleToasts().front()->type(), NotificationType::success);
    EXPECT_EQ(calls, QStringList{"onDone"});
}

TEST_F(DefinePasswordTest, FailuresShowTheTranslationOrTheGenericMessage) {
    stories->fails = true;
    // An exception that has a translation gets it appended to the "could not be set" sentence.
    stories->error = std::make_exception_ptr(TimeOutAPIException());
    run(QStringLiteral("pw"));
    EXPECT_EQ(toastText(), QStringLiteral("The password could not be set: The server request timed out."));
    EXPECT_EQ(shellToasts()->visibleToasts().front()->type(), NotificationType::error);
    // A failure without any exception falls back to the generic message, and so does the
    // runtime_error below, which has no translation.
    stories->error = nullptr;
    run(QStringLiteral("pw"));
    EXPECT_EQ(toastText(), QStringLiteral("An error occurred."));
    stories->error = std::make_exception_ptr(std::runtime_error("no translation"));
    run(QStringLiteral("pw"));
    EXPECT_EQ(toastText(), QStringLiteral("An error occurred."));
    // Checked after all three runs: onDone is not called on any of these failures.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(DefinePasswordTest, LeavingTheNewPasswordScreenShowsNothing) {
    // Set to a different value than in the success test, where the log reads "ask:true", so the
    // logged flag is seen to follow this setting.
    stories->requireSpecialCharacters = false;
    run(std::nullopt);
    // The rule is fetched before the screen opens, so it is logged even when the user leaves; no
    // password entry follows it.
    EXPECT_EQ(stories->calls, QStringList{"ask:false"});
    EXPECT_TRUE(shellToasts()->visibleToasts().empty());
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
}  // namespace display_helpers_test
