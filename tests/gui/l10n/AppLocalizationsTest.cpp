// The language rule, the localisation objects and what happens when the
// French catalogue cannot be read.

#include "gui/l10n/AppLocalizations.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/gui/GuiTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how a system locale is mapped to one of the two languages, what installing a language
// changes, and how a failed French install falls back. The installed language is shared by the
// whole process: install() swaps the object that current() returns and the translations behind
// QCoreApplication::translate(). The tests therefore read their results through those two, and the
// fixture puts English back after each of them so that the next one starts from it.
class AppLocalizationsTest : public ::testing::Test {
protected:
    void TearDown() override { AppLocalizations::install(AppLanguage::english); }
};

// Asks languageOf() alone and installs nothing. The "C" locale, which names no language, counts as
// English.
TEST_F(AppLocalizationsTest, FrenchInAnyRegionAndEnglishForEveryOtherLanguage) {
    const struct {
        const char* locale;
        AppLanguage expected;
    } cases[] = {
        {"fr_FR", AppLanguage::french}, {"fr_CA", AppLanguage::french}, {"fr_BE", AppLanguage::french},
        {"de_DE", AppLanguage::english}, {"en_GB", AppLanguage::english}, {"en_US", AppLanguage::english},
        {"C", AppLanguage::english},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLocalizations::languageOf(QLocale(QString::fromLatin1(c.locale))), c.expected) << c.locale;
    }
}

TEST_F(AppLocalizationsTest, TheObjectOfEachLanguageCarriesItsLocaleNameAndBankMessage) {
    EXPECT_EQ(AppLocalizations::current().localeName(), QStringLiteral("en"));
    // The bank's name holds a "%1" of its own, which must come out untouched: a second round of
    // argument replacement over the finished sentence would eat it.
    EXPECT_EQ(AppLocalizations::current().pro_setup_bank_verification(QStringLiteral("Acme %1 Bank")),
              QStringLiteral("Verifying Acme %1 Bank..."));
    EXPECT_FALSE(AppLocalizations::current().isFrench());

    ASSERT_EQ(AppLocalizations::install(AppLanguage::french), AppLanguage::french);
    // Fetched after the install, because an earlier reference would stand for the English object.
    const AppLocalizations& french = AppLocalizations::current();
    EXPECT_TRUE(dynamic_cast<const AppLocalizationsFr*>(&french));
    EXPECT_EQ(french.localeName(), QStringLiteral("fr"));
    EXPECT_EQ(french.language(), AppLanguage::french);
    EXPECT_EQ(french.pro_setup_bank_verification(QStringLiteral("Acme %1 Bank")),
              QStringLiteral("Vérification de Acme %1 Bank..."));
    // The app's tr() texts and Qt's own follow the installed language.
    EXPECT_EQ(QCoreApplication::translate("AppServicesWrapper", "Root folder"), QStringLiteral("Dossier racine"));
    // This context belongs to Qt's own catalogue, so the line fails if the app's texts are
    // switched without Qt's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));

    AppLocalizations::install(AppLanguage::english);
    EXPECT_EQ(QCoreApplication::translate("AppServicesWrapper", "Root folder"), QStringLiteral("Root folder"));
    EXPECT_TRUE(dynamic_cast<const AppLocalizationsEn*>(&AppLocalizations::current()));
}

TEST_F(AppLocalizationsTest, AMissingOrDamagedCatalogueLeavesTheAppInEnglishWithOneLogLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString damaged = dir.filePath(QStringLiteral("damaged.qm"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and can be opened, so this case gets past the check that stops the missing
    // one and fails on the content.
    file.write("\x3c\xb8\x64\x18 not a catalogue");
    file.close();

    for (const QString& catalogue : {dir.filePath(QStringLiteral("missing.qm")), damaged}) {
        // A reporter per catalogue, so that the single log line is counted for each failure
        // separately.
        ScopedRecordingReporter reporter;
        EXPECT_EQ(AppLocalizations::install(AppLanguage::french, catalogue), AppLanguage::english)
            << catalogue.toStdString();
        EXPECT_FALSE(AppLocalizations::current().isFrench());
        EXPECT_EQ(QCoreApplication::translate("AppServicesWrapper", "Root folder"), QStringLiteral("Root folder"));
        ASSERT_EQ(reporter->logs.size(), 1) << reporter->logs.join(u'|').toStdString();
        EXPECT_TRUE(reporter->logs[0].contains(QStringLiteral("English")));
        // The fallback is worth a log line but is not reported as an error.
        EXPECT_TRUE(reporter->reports.empty());
    }
}

}  // namespace
