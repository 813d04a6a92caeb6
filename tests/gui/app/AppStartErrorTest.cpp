// The start-error page: its paragraphs in the language of the rule, the
// build's support address, the error and its stack in red, as plain text.

#include "gui/app/AppStartError.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Checks the page from two sides: what it shows when given ready-made texts, and how stackOf and
// errorTextOf turn a caught exception into those texts. A page takes the error, the stack and the
// support address, and shows the translated paragraphs, the error and the stack one under the
// other in a scrolling column. Tests that compare translated words set the language before they
// build the page or ask for a text. Positions and visibility are read only after the page is
// shown, when its layout has been done.
TEST(AppStartErrorTest, ParagraphsInTheLanguageThenTheErrorAndItsStackInRed) {
    const struct {
        AppLanguage language;
        const char16_t* message;
    } cases[] = {
        {AppLanguage::english,
         u"The app could not initialize.\n\nDo not uninstall the app because that would remove your data.\n\n"
         u"Write to help@example.test."},
        {AppLanguage::french,
         u"L'application n'a pas pu s'initialiser.\n\nNe désinstallez pas l'application pour ne pas perdre vos "
         u"données.\n\nÉcrivez à help@example.test."},
    };
    for (const auto& c : cases) {
        guitest::ScopedLanguage language(c.language);
        // The error carries tags and U+202E, which reverses the direction of the text after it.
        // The tags must come out as typed characters, and the direction character must be gone.
        AppStartError page(QStringLiteral("<b>StateError</b>\u202E"), QStringLiteral("#0 0x1 in main"),
                           QStringLiteral("help@example.test"));
        guitest::showActive(page);
        const AppStartErrorTranslatedMessage* message = page.message();
        EXPECT_EQ(message->messageText()->text(), QString::fromUtf16(c.message));
        // The alignment also holds a vertical flag, so the horizontal one is masked out before
        // comparing.
        EXPECT_EQ(message->messageText()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        // Markup and direction characters from the error are not interpreted.
        EXPECT_EQ(message->errorText()->text(), QStringLiteral("<b>StateError</b>"));
        EXPECT_EQ(message->stackText()->text(), QStringLiteral("#0 0x1 in main"));
        for (const SelectableText* text : {message->messageText(), message->errorText(), message->stackText()}) {
            EXPECT_TRUE(text->isReadOnly());
            EXPECT_FALSE(text->acceptRichText());
            EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        for (const SelectableText* text : {message->errorText(), message->stackText()}) {
            EXPECT_EQ(text->palette().color(QPalette::Text), QColor(0xE5, 0x3E, 0x3E));
        }
        // QRect's bottom() is the last row inside the rectangle, y + height - 1, so 1 is added to
        // reach the first row below. A text at y 10 with height 20 has its bottom at 29, and the
        // gap is counted from 30.
        EXPECT_EQ(message->errorText()->y() - (message->messageText()->geometry().bottom() + 1),
                  AppStartError::kErrorGap);
        // The message sits inside the scrolling area, so its own position says nothing about the
        // page: the corner is mapped to the page's coordinates first.
        EXPECT_EQ(message->mapTo(&page, QPoint(0, 0)), QPoint(AppStartError::kMargin, AppStartError::kMargin));
        EXPECT_NE(page.findChild<QScrollArea*>(), nullptr);
    }
}

TEST(AppStartErrorTest, TheStackIsTheExceptionsOwnWhenItCarriesOne) {
    // The exception holds its own stack beside the error it wraps. That stack wins over the one
    // taken where the error was caught, which is only the fallback for exceptions without one.
    const std::exception_ptr withStack = std::make_exception_ptr(
        UnknownError(std::make_exception_ptr(std::runtime_error("disk")), QStringLiteral("#0 own frame")));
    EXPECT_EQ(AppStartError::stackOf(withStack, QStringLiteral("#0 catch site")), QStringLiteral("#0 own frame"));
    const std::exception_ptr without = std::make_exception_ptr(std::runtime_error("disk"));
    EXPECT_EQ(AppStartError::stackOf(without, QStringLiteral("#0 catch site")), QStringLiteral("#0 catch site"));
    // A standard exception without a translated sentence is told by its what() text alone, on one
    // line.
    EXPECT_EQ(AppStartError::errorTextOf(without), QStringLiteral("disk"));
}

// An error of the machine, told in words (a full disk): its sentence, and no
// stack on the page.
TEST(AppStartErrorTest, AUserErrorIsToldInWordsWithoutAStack) {
    const std::exception_ptr full =
        std::make_exception_ptr(StorageWriteException(QStringLiteral("tessaryn"), QStringLiteral("No space left on device")));
    // A null QString equals an empty one, so the check holds for either. The stack given by the
    // caller is dropped, not used as a fallback.
    EXPECT_EQ(AppStartError::stackOf(full, QStringLiteral("#0 catch site")), QString());
    guitest::ScopedLanguage language(AppLanguage::english);
    AppStartError page(AppStartError::errorTextOf(full), AppStartError::stackOf(full, QStringLiteral("#0 catch site")),
                       QStringLiteral("help@example.test"));
    guitest::showActive(page);
    // Two parts joined by a line break: the sentence, which repeats the system's reason with a
    // small first letter, then the technical description.
    EXPECT_EQ(page.message()->errorText()->text(),
              QStringLiteral("Could not save on this device: no space left on device.\n") + describeException(full));
    EXPECT_TRUE(page.message()->errorText()->isVisible());
    // An empty stack hides its text altogether, so no empty box is left under the error.
    EXPECT_FALSE(page.message()->stackText()->isVisible());
}

// A French screen says what went wrong in French when the error's kind has a
// sentence; its technical form stays below it for the support.
TEST(AppStartErrorTest, TheErrorsSentenceIsInTheScreensLanguage) {
    const std::exception_ptr error = std::make_exception_ptr(ReadFilesDirectoryException());
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        // The translation is optional and is read here without a check, so the exception used must
        // be of a kind that has a sentence. It is asked for under the same language as the text it
        // is compared with.
        const QString sentence = *TessarynCoreExceptionTranslations::t(error);
        const QStringList lines = AppStartError::errorTextOf(error).split(u'\n');
        // Stops here unless there are exactly two lines, since both are read by index below. This
        // also means that neither the sentence nor the description may contain a line break.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], sentence);
        EXPECT_EQ(lines[1], describeException(error));
    }
    // The loop compares the page's text with the translator's own answer. This literal beginning
    // proves that the answer really is French.
    guitest::ScopedLanguage french(AppLanguage::french);
    EXPECT_TRUE(AppStartError::errorTextOf(error).startsWith(QStringLiteral("Impossible d'accéder au dossier de stockage")))
        << AppStartError::errorTextOf(error).toStdString();
}

TEST(AppStartErrorTest, LongWordsWrapWithinTheWindowAndTheColumnScrolls) {
    guitest::ScopedLanguage language(AppLanguage::french);
    // The run of 300 letters has no place to break, so it fits only if the text may wrap inside a
    // word. The line break at the end makes repeated(60) give 60 frames, enough to be taller than
    // the window.
    const QString longFrame = QStringLiteral("#0 0x1 in ") + QString(300, u'x') + QStringLiteral("\n");
    AppStartError page(QString(400, u'e'), longFrame.repeated(60), QString(200, u'a') + QStringLiteral("@example.test"));
    guitest::showActive(page);
    const AppStartErrorTranslatedMessage* message = page.message();
    const int available = page.width() - 2 * AppStartError::kMargin;
    for (const SelectableText* text : {message->messageText(), message->errorText(), message->stackText()}) {
        EXPECT_LE(text->width(), available) << text->objectName().toStdString();
        // A text lower than the height it needs at its width would be cut or would scroll by
        // itself inside the column.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->objectName().toStdString();
    }
    // The centred paragraphs stay centred on the page.
    EXPECT_EQ(message->messageText()->mapTo(&page, QPoint(0, 0)).x(), AppStartError::kMargin);
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // A maximum of 0 means that there is nothing to scroll that way: the column moves up and down
    // only.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // The wheel over a text is left to the page around it (Qt hands an
    // ignored wheel event of the window system to the parents).
    QWidget* target = message->stackText()->viewport();
    const QPointF inside(10, 10);
    // An angle of -120 is one notch of the wheel towards the user, which scrolls down. The stack
    // is long, so a text that handled the wheel itself would have a use for it.
    QWheelEvent wheel(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
}

}  // namespace
