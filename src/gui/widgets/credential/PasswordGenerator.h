#pragma once

// The password generator sheet, opened from the generator button of the
// internet account form: four freshly generated secrets (with special
// characters, without them, a six-digit PIN and a passphrase) sharing one
// length setting (16 at each opening, 8 to 30). Every change of the length,
// and the regenerate button, makes all four texts again, the PIN included.
//
// A click or Enter on a row closes the sheet with that row's text; the text is
// then copied to the clipboard as a sensitive value (cleared 45 s later) and
// "Password copied to clipboard" or the copy failure is shown. The close
// button and Escape answer none and copy nothing.

#include "gui/app/Route.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class ClickableArea;
class Navigator;
class QLabel;
class QPushButton;
class QSlider;

// The four generators of the sheet; tests register a counting fake in the
// ServiceRegistry (storyInterface<PasswordGenerators>()).
class PasswordGenerators {
public:
    virtual ~PasswordGenerators() = default;
    virtual QString withSpecialCharacters(int length) = 0;
    virtual QString withoutSpecialCharacters(int length) = 0;
    virtual QString pin() = 0;
    // localeName: a language code, "_" and a country code when there is one ("fr_FR").
    virtual QString passphrase(const QString& localeName, int length) = 0;

    static std::shared_ptr<PasswordGenerators> makeProduction();
};

class PasswordGenerator : public ModalRoute {
    Q_OBJECT
public:
    enum Choice { withSpecialCharacters, withoutSpecialCharacters, pin, passphrase, choiceCount };

    static constexpr int minimumLength = 8;
    static constexpr int maximumLength = 30;
    static constexpr int initialLength = 16;

    explicit PasswordGenerator(QWidget* parent = nullptr);

    int length() const { return m_length; }
    QString text(Choice choice) const { return m_texts[size_t(choice)]; }

    QPushButton* regenerateButton() const { return m_regenerate; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* minusButton() const { return m_minus; }
    QPushButton* plusButton() const { return m_plus; }
    QSlider* slider() const { return m_slider; }
    QLabel* lengthLabel() const { return m_lengthLabel; }
    ClickableArea* row(Choice choice) const { return m_rows[size_t(choice)]; }
    QLabel* textLabel(Choice choice) const { return m_textLabels[size_t(choice)]; }

    // The passphrase's locale name for the installed language: "fr" and the
    // system's country in French ("fr_FR" when the system names none), "en" otherwise.
    static QString passphraseLocaleName();

private:
    void setLength(int length);
    void regenerate();
    // Closes the sheet with that row's text, then copies it (sensitive).
    void choose(Choice choice);

    int m_length = initialLength;
    std::array<QString, choiceCount> m_texts;
    std::array<ClickableArea*, choiceCount> m_rows{};
    std::array<QLabel*, choiceCount> m_textLabels{};
    QPushButton* m_regenerate;
    QPushButton* m_close;
    QPushButton* m_minus;
    QPushButton* m_plus;
    QSlider* m_slider;
    QLabel* m_lengthLabel;
};

// Opens the sheet; completes with the chosen text (its copy started), or none.
// Registered in the ScreenFactory as "PasswordGenerator" (the same route).
QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet(Navigator& navigator);
