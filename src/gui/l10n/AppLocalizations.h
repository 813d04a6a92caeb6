#pragma once

// The language of the screens: English or French, chosen once at start from
// the system locale (the first entry of QLocale::system().uiLanguages():
// language "fr" in any region gives French, anything else English). A change
// of the system language takes effect at the next start.
//
// install() makes a language the current one: for French it loads the app's
// catalogue (translations/tessaryn_fr.ts, compiled into the resources) and
// Qt's own French catalogue, and installs both in the application, so every
// tr() of a screen built afterwards gives French. A catalogue that cannot be
// loaded leaves the app in English (one log line says so); Qt's catalogue
// missing only costs Qt's own texts (one log line too).
//
// Screens use tr(). Helpers that are handed a language (exception messages,
// relative times) translate through textOf(), which reads the language's
// own catalogue whether or not it is installed. Sources for those are marked
// with QT_TRANSLATE_NOOP so that lupdate finds them.

#include "business_logic/services/AppLanguage.h"

#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

class AppLocalizations {
public:
    virtual ~AppLocalizations();
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // "en" or "fr".
    virtual QString localeName() const = 0;
    // "Verifying " + bank + "..." / "Vérification de " + bank + "...".
    QString pro_setup_bank_verification(const QString& bank) const;

    // The language of the validators and other core services that carry their own texts.
    virtual AppLanguage language() const = 0;
    bool isFrench() const { return language() == AppLanguage::french; }

    // The text of source (the English text) in this language: the catalogue's
    // finished translation for French, source itself for English.
    QString textOf(const char* context, const char* source) const;

    // The language of the rule for a locale: French when the language of the
    // first entry of its uiLanguages() is "fr", English otherwise.
    static AppLanguage languageOf(const QLocale& locale);
    static AppLanguage systemLanguage() { return languageOf(QLocale::system()); }

    // The current localisation object (English until install() chose another).
    static const AppLocalizations& current();

    // Makes language the current one (see above). catalogue: the app's French
    // catalogue (a .qm file or resource), for tests of a damaged one. Returns
    // the language in force afterwards. UI thread.
    static AppLanguage install(AppLanguage language, const QString& catalogue = QString());
    static constexpr const char* kCatalogue = ":/i18n/tessaryn_fr.qm";

protected:
    AppLocalizations() = default;
    const QTranslator* m_catalogue = nullptr;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn() = default;
    QString localeName() const override { return QStringLiteral("en"); }
    AppLanguage language() const override { return AppLanguage::english; }
};

class AppLocalizationsFr final : public AppLocalizations {
public:
    // catalogue: the loaded French catalogue (kept by the caller).
    explicit AppLocalizationsFr(const QTranslator* catalogue) { m_catalogue = catalogue; }
    QString localeName() const override { return QStringLiteral("fr"); }
    AppLanguage language() const override { return AppLanguage::french; }
};
