/*
 * Shows a dialog with four generated secrets and one length setting, and answers with the secret
 * whose row is pressed. m_length and m_texts hold the state, which the slider and labels mirror.
 * The minus and plus buttons and the slider all go through setLength(), which updates the mirrors
 * and has regenerate() refill the texts from the registered PasswordGenerators. choose() finishes
 * the route before it starts the clipboard copy, so the copy must not depend on the dialog.
 */
#include "gui/widgets/credential/PasswordGenerator.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/passphrase/Passphrase.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/services/ClipboardStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QTransform>
#include <QVBoxLayout>

namespace {

// Plain forwarding with no state of its own. The PIN takes no length, so the slider has no effect
// on its size.
class SystemPasswordGenerators final : public PasswordGenerators {
public:
    QString withSpecialCharacters(int length) override { return TessarynPasswordGenerator::generateRandomPassword(length); }
    QString withoutSpecialCharacters(int length) override {
        return TessarynPasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(length);
    }
    QString pin() override { return TessarynPasswordGenerator::generateRandomDigicode(); }
    QString passphrase(const QString& localeName, int length) override { return Passphrase::generate(localeName, length); }
};

QFrame* generatorDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

QLabel* generatorPlainLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    // Generated text may contain characters such as < that QLabel's automatic format detection
    // could take for markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

IconButton* generatorIconButton(QStringView icon, const QString& name, std::function<void()> onPressed) {
    auto* button = new IconButton(std::move(onPressed));
    button->setIconOnly(Icons::icon(icon, TessarynColors::icon, 24), name);
    return button;
}

const QColor generatorHintGrey{0x75, 0x75, 0x75};

}  // namespace

std::shared_ptr<PasswordGenerators> PasswordGenerators::makeProduction() {
    return std::make_shared<SystemPasswordGenerators>();
}

// With the app in English the result is "en" whatever the system says. With the app in French, a
// Canadian French system gives "fr_" plus "CA", while a German system fails the language test and
// gets Qt's default for French, "fr_FR".
QString PasswordGenerator::passphraseLocaleName() {
    if (AppLocalizations::current().language() != AppLanguage::french) return QStringLiteral("en");
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::French && system.territory() != QLocale::AnyTerritory) {
        return QStringLiteral("fr_") + QLocale::territoryToCode(system.territory());
    }
    return QLocale(QLocale::French).name();
}

PasswordGenerator::PasswordGenerator(QWidget* parent) : ModalRoute(QStringLiteral("PasswordGenerator"), parent) {
    // Centred in the window as every dialog is (not against its bottom edge).
    setMaximumCardWidth(640);
    QVBoxLayout* content = cardLayout();
    content->setSpacing(8);

    // Header: the title drawn as every dialog's, aligned to the start, then
    // at its end regenerate and close (in this Tab order).
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_regenerate = generatorIconButton(u"sync", tr("Regenerate"), [this] { regenerate(); });
    m_close = new CloseButton([this] { finish(); });
    header->addWidget(makeDialogTitle(tr("Password generator")), 1);
    header->addWidget(m_regenerate, 0, Qt::AlignTop);
    header->addWidget(m_close, 0, Qt::AlignTop);
    content->addLayout(header);
    content->addWidget(generatorDivider());

    // The four rows.
    const QPixmap launch =
        Icons::pixmap(u"launch", TessarynColors::primary, 20).transformed(QTransform().rotate(-90));
    // Builds one row and stores its widgets under the choice's enum value, so m_rows, m_textLabels
    // and m_texts share the same indexes. The text label starts empty; regenerate() fills it at
    // the end of the constructor.
    const auto addRow = [&](Choice choice, const QString& label, const QString& hint) {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(8, 6, 8, 6);
        column->setSpacing(2);
        auto* labels = new QHBoxLayout;
        labels->setSpacing(8);
        labels->addWidget(generatorPlainLabel(label, OstrelFont::bodySemiBold().font));
        if (!hint.isEmpty()) {
            QLabel* hintLabel = generatorPlainLabel(hint, OstrelFont::hintItalic().font);
            hintLabel->setStyleSheet(QStringLiteral("color: %1;").arg(generatorHintGrey.name()));
            hintLabel->setWordWrap(true);
            labels->addWidget(hintLabel, 1);
        } else {
            labels->addStretch(1);
        }
        column->addLayout(labels);
        auto* textRow = new QHBoxLayout;
        textRow->setSpacing(8);
        QFont big = OstrelFont::bodyMedium().font;
        big.setPixelSize(20);
        QLabel* text = generatorPlainLabel(QString(), big);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(TessarynColors::primary.name()));
        text->setWordWrap(true);
        auto* icon = new QLabel;
        icon->setPixmap(launch);
        textRow->addWidget(text, 1);
        textRow->addWidget(icon, 0, Qt::AlignVCenter);
        column->addLayout(textRow);
        // choice is captured by value because a click comes after addRow's parameters are gone.
        auto* area = new ClickableArea([this, choice] { choose(choice); }, inner, QString(), true);
        area->setAccessibleName(label);
        m_rows[size_t(choice)] = area;
        m_textLabels[size_t(choice)] = text;
        content->addWidget(area);
        content->addWidget(generatorDivider());
    };
    addRow(withSpecialCharacters, tr("With special characters"), tr("12 characters minimum recommended"));
    addRow(withoutSpecialCharacters, tr("Without special characters"), tr("13 characters minimum recommended"));
    addRow(pin, tr("Numeric pin"), QString());
    addRow(passphrase, tr("Easy to remember"), tr("6 words minimum recommended (length 10 on the slider)"));

    // The length row.
    content->addWidget(generatorPlainLabel(tr("Customize length"), OstrelFont::bodySemiBold().font));
    auto* lengthRow = new QHBoxLayout;
    lengthRow->setSpacing(4);
    m_lengthLabel = generatorPlainLabel(QString::number(m_length), OstrelFont::bodyMedium().font);
    // Room for three digits, while lengths from 8 to 30 need at most two, so going from 9 to 10
    // does not shift the slider.
    m_lengthLabel->setMinimumWidth(m_lengthLabel->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    m_minus = generatorIconButton(u"remove", tr("Shorter"), [this] { setLength(m_length - 1); });
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(minimumLength, maximumLength);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickInterval(1);
    m_slider->setValue(m_length);
    m_slider->setAccessibleName(tr("Customize length"));
    // Connected after the range and value are set. On a new slider setRange(8, 30) lifts the value
    // from 0 to 8 and emits valueChanged; connected earlier, that would call setLength(8) and the
    // sheet would open at 8 instead of 16.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setLength(value); });
    m_plus = generatorIconButton(u"add", tr("Longer"), [this] { setLength(m_length + 1); });
    lengthRow->addWidget(m_lengthLabel);
    lengthRow->addWidget(m_minus);
    lengthRow->addWidget(m_slider, 1);
    lengthRow->addWidget(m_plus);
    content->addLayout(lengthRow);

    regenerate();
}

// A length out of range is ignored, not clamped: minus at 8 asks for 7 and plus at 30 asks for 31,
// and both return with the texts unchanged. An equal length returns too, so the secrets on show
// are not replaced without a real change.
void PasswordGenerator::setLength(int length) {
    if (length < minimumLength || length > maximumLength || length == m_length) return;
    m_length = length;
    m_lengthLabel->setText(QString::number(m_length));
    {
        // After plus or minus the slider follows silently, so its valueChanged does not come back
        // into setLength(). When the slider itself began the change, it already has this value and
        // setValue does nothing.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(m_length);
    }
    regenerate();
}

// Writes m_texts first and then copies it to the labels; choose() reads m_texts, not the labels.
// The four labels must exist by now, which is why the constructor calls this last.
void PasswordGenerator::regenerate() {
    PasswordGenerators& generators = storyInterface<PasswordGenerators>();
    m_texts[withSpecialCharacters] = generators.withSpecialCharacters(m_length);
    m_texts[withoutSpecialCharacters] = generators.withoutSpecialCharacters(m_length);
    m_texts[pin] = generators.pin();
    m_texts[passphrase] = generators.passphrase(passphraseLocaleName(), m_length);
    for (int choice = 0; choice < choiceCount; ++choice) m_textLabels[size_t(choice)]->setText(m_texts[size_t(choice)]);
}

void PasswordGenerator::choose(Choice choice) {
    // A local copy, because m_texts belongs to the sheet and the text is still needed after
    // finish(). The two callbacks below capture nothing for the same reason.
    const QString text = m_texts[size_t(choice)];
    finish(text);
    // The sheet is gone from here on: nothing below touches it.
    fireAndForget(storyInterface<ClipboardStories>().storyCopyToClipboard(
                      text, true, [] { TessarynNotifications::error(tr("Could not copy content to clipboard.")); },
                      [] { TessarynNotifications::success(tr("Password") + tr(" copied to clipboard")); }),
                  "storyCopyToClipboard");
}

// Not a coroutine itself: it hands on the task from pushFor, so no reference to navigator is kept
// here. The optional is empty when the sheet closes without a choice.
QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet(Navigator& navigator) {
    return navigator.pushFor<QString>(new PasswordGenerator);
}
