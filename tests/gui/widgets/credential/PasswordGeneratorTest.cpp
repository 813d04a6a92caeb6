// The generator sheet with counting generators: the length bounds, every
// length change regenerating the four rows, a chosen row answered and copied
// once as sensitive, close and Escape answering none, and the passphrase's
// locale name in French.

#include "gui/widgets/credential/PasswordGenerator.h"

#include "CredentialWidgetsFixture.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/ClickableArea.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace credentialwidgetstest;

namespace {

// Each text carries its generator's call number, and the length where there is one, so a test can
// tell a fresh text from a stale one: "S10-2" is the second call, at length 10.
class CountingGenerators final : public PasswordGenerators {
public:
    QString withSpecialCharacters(int length) override {
        ++special;
        // Only this generator records the lengths; the counts show that the four run together, so
        // one list describes every round.
        lengths.push_back(length);
        return QStringLiteral("S%1-%2").arg(length).arg(special);
    }
    QString withoutSpecialCharacters(int length) override {
        ++plain;
        return QStringLiteral("P%1-%2").arg(length).arg(plain);
    }
    QString pin() override {
        ++pins;
        // Padded with zeros to six digits in base ten, so the first call gives "000001".
        return QStringLiteral("%1").arg(pins, 6, 10, QLatin1Char('0'));
    }
    QString passphrase(const QString& localeName, int length) override {
        ++phrases;
        locales.append(localeName);
        return QStringLiteral("word-%1-%2").arg(length).arg(phrases);
    }
    int special = 0, plain = 0, pins = 0, phrases = 0;
    std::vector<int> lengths;
    QStringList locales;
};

class PasswordGeneratorTest : public CredentialWidgetsTest {
protected:
    // Starts the sheet and returns it once the events have run. The task is kept in a member so
    // that it outlives this call; opening again replaces the one before, which must have ended by
    // then.
    PasswordGenerator* open() {
        started = std::make_unique<Started<std::optional<QString>>>(showPasswordGeneratorBottomSheet(*navigator));
        return top<PasswordGenerator>();
    }
    // Every generator's count, in row order.
    std::vector<int> counts() const { return {generators->special, generators->plain, generators->pins, generators->phrases}; }

    // Declared before the registration, which is initialised from it; the other order would
    // register an unset pointer.
    std::shared_ptr<CountingGenerators> generators = std::make_shared<CountingGenerators>();
    ScopedStoryInterface<PasswordGenerators> registration{generators};
    std::unique_ptr<Started<std::optional<QString>>> started;
};

TEST_F(PasswordGeneratorTest, OpensAtSixteenWithFourFreshTexts) {
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->length(), 16);
    EXPECT_EQ(sheet->slider()->value(), 16);
    EXPECT_EQ(sheet->lengthLabel()->text(), "16");
    // Opening alone runs each generator exactly once.
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(sheet->textLabel(PasswordGenerator::withSpecialCharacters)->text(), "S16-1");
    EXPECT_EQ(sheet->textLabel(PasswordGenerator::withoutSpecialCharacters)->text(), "P16-1");
    EXPECT_EQ(sheet->textLabel(PasswordGenerator::pin)->text(), "000001");
    EXPECT_EQ(sheet->textLabel(PasswordGenerator::passphrase)->text(), "word-16-1");
    EXPECT_EQ(generators->locales, QStringList{"en"});
    EXPECT_EQ(sheet->slider()->minimum(), 8);
    EXPECT_EQ(sheet->slider()->maximum(), 30);
    // Centred in the window as the other dialogs are, clear of its bottom edge.
    testsupport::drainEvents();
    const QRect card = sheet->card()->geometry();
    // One pixel is allowed for rounding, since the centre of an integer rectangle may fall between
    // two pixels.
    EXPECT_NEAR(card.center().y(), sheet->rect().center().y(), 1);
    EXPECT_LE(card.bottom(), sheet->height() - 16);
}

TEST_F(PasswordGeneratorTest, LengthChangesRegenerateAllFourRowsWithinEightToThirty) {
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Setting the value makes the slider emit its change signal, so the sheet reacts as it would
    // to a drag.
    sheet->slider()->setValue(10);
    EXPECT_EQ(sheet->length(), 10);
    EXPECT_EQ(sheet->lengthLabel()->text(), "10");
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(sheet->textLabel(PasswordGenerator::pin)->text(), "000002");
    EXPECT_EQ(sheet->textLabel(PasswordGenerator::passphrase)->text(), "word-10-2");

    // Down to 8 with minus; one more press does nothing.
    sheet->minusButton()->click();
    sheet->minusButton()->click();
    EXPECT_EQ(sheet->length(), 8);
    EXPECT_EQ(sheet->slider()->value(), 8);
    EXPECT_EQ(counts(), (std::vector<int>{4, 4, 4, 4}));
    // At the lower bound the length can't change, so the texts must stay too; the unchanged counts
    // show that no generator ran.
    sheet->minusButton()->click();
    EXPECT_EQ(sheet->length(), 8);
    EXPECT_EQ(counts(), (std::vector<int>{4, 4, 4, 4}));

    // Up to 30 with the slider and plus; one more press does nothing.
    sheet->slider()->setValue(29);
    sheet->plusButton()->click();
    EXPECT_EQ(sheet->length(), 30);
    EXPECT_EQ(counts(), (std::vector<int>{6, 6, 6, 6}));
    sheet->plusButton()->click();
    // The slider clamps 31 to its maximum of 30, which it already has, so no change is signalled.
    sheet->slider()->setValue(31);
    EXPECT_EQ(sheet->length(), 30);
    EXPECT_EQ(counts(), (std::vector<int>{6, 6, 6, 6}));
    // The whole path: 16 on opening, 10 by the slider, 9 and 8 by minus, 29 by the slider, 30 by
    // plus. The presses beyond the bounds leave no entry.
    EXPECT_EQ(generators->lengths, (std::vector<int>{16, 10, 9, 8, 29, 30}));

    // Regenerating keeps the length but still asks all four generators for new texts.
    sheet->regenerateButton()->click();
    EXPECT_EQ(counts(), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(generators->lengths.back(), 30);
}

TEST_F(PasswordGeneratorTest, AChosenRowAnswersItsTextAndCopiesItOnceAsSensitive) {
    struct Case {
        PasswordGenerator::Choice choice;
        bool byKey;
        bool copyFails;
        const char* toast;
    };
    // Each row is chosen once, by mouse and by key in turn. The pin's copy is made to fail: the
    // toast changes, but the text is still the answer.
    const Case cases[] = {
        {PasswordGenerator::withSpecialCharacters, false, false, "success: Password copied to clipboard"},
        {PasswordGenerator::withoutSpecialCharacters, true, false, "success: Password copied to clipboard"},
        {PasswordGenerator::pin, false, true, "error: Could not copy content to clipboard."},
        {PasswordGenerator::passphrase, true, false, "success: Password copied to clipboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.choice));
        // The fakes last for the whole test, so their records are emptied in each pass; otherwise
        // the single copy expected below would be counted together with the earlier ones.
        fakes.clipboard->copies.clear();
        fakes.clipboard->fails = c.copyFails;
        fakes.toasts->shown.clear();
        auto* sheet = open();
        ASSERT_NE(sheet, nullptr);
        // Read before the choice, because the sheet is closed by it and must not be used
        // afterwards.
        const QString expected = sheet->text(c.choice);
        if (c.byKey) {
            sheet->row(c.choice)->setFocus();
            QTest::keyClick(sheet->row(c.choice), Qt::Key_Return);
        } else {
            QTest::mouseClick(sheet->row(c.choice), Qt::LeftButton);
        }
        testsupport::drainEvents();
        ASSERT_TRUE(started->done);
        // There are two optionals: the outer one tells that the task returned, the inner one holds
        // the chosen text or none.
        ASSERT_TRUE(started->result.has_value());
        EXPECT_EQ(*started->result, std::optional<QString>(expected));
        ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
        EXPECT_EQ(fakes.clipboard->copies[0].value, expected);
        EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
        EXPECT_EQ(fakes.toasts->shown, QStringList{c.toast});
        EXPECT_EQ(navigator->top(), host);
    }
}

TEST_F(PasswordGeneratorTest, CloseAndEscapeAnswerNoneAndCopyNothing) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        auto* sheet = open();
        ASSERT_NE(sheet, nullptr);
        if (escape) QTest::keyClick(sheet, Qt::Key_Escape);
        else sheet->closeButton()->click();
        testsupport::drainEvents();
        ASSERT_TRUE(started->done);
        ASSERT_TRUE(started->result.has_value());
        // The task has returned, but its inner optional is empty, which is how the caller learns
        // that nothing was chosen.
        EXPECT_EQ(*started->result, std::nullopt);
        EXPECT_TRUE(fakes.clipboard->copies.empty());
        EXPECT_TRUE(fakes.toasts->shown.isEmpty());
        EXPECT_EQ(navigator->top(), host);
    }
}

TEST_F(PasswordGeneratorTest, InFrenchThePassphraseUsesTheFrenchLocaleNameAndTheFrenchTexts) {
    // The language is set before the sheet opens, because the first passphrase is made during
    // opening with the locale name of that moment.
    guitest::ScopedLanguage french(AppLanguage::french);
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The test system names no French country.
    EXPECT_EQ(generators->locales, QStringList{"fr_FR"});
    EXPECT_TRUE(labelTexts(sheet).contains(QStringLiteral("Générateur de mot de passe")));
    EXPECT_TRUE(labelTexts(sheet).contains(QStringLiteral("Facile à retenir")));
}

}  // namespace
