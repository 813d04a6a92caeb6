/*
 * Keeps one English and one French text object, with the catalogues the French side needs, in a
 * single static created on first use. install() puts that state back to English, then moves it to
 * French only once the app's catalogue has loaded, and current() hands out whichever object is
 * selected. textOf() asks the catalogue directly and falls back to the English source.
 */
#include "gui/l10n/AppLocalizations.h"

#include "business_logic/services/foundation/ErrorReporter.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace {

// french stores the address of appCatalogue, and current points at a member too. install() reloads
// the catalogue in place, so these pointers stay valid.
struct Languages {
    AppLocalizationsEn english;
    QTranslator appCatalogue;
    QTranslator qtCatalogue;
    AppLocalizationsFr french{&appCatalogue};
    const AppLocalizations* current = &english;
    bool catalogueInstalled = false;
    bool qtCatalogueInstalled = false;
};

Languages& languages() {
    static Languages value;
    return value;
}

void uninstallCatalogues(Languages& l) {
    if (l.catalogueInstalled) QCoreApplication::removeTranslator(&l.appCatalogue);
    if (l.qtCatalogueInstalled) QCoreApplication::removeTranslator(&l.qtCatalogue);
    l.catalogueInstalled = false;
    l.qtCatalogueInstalled = false;
}

}  // namespace

AppLocalizations::~AppLocalizations() = default;

QString AppLocalizations::pro_setup_bank_verification(const QString& bank) const {
    return textOf("AppLocalizations", QT_TRANSLATE_NOOP("AppLocalizations", "Verifying %1...")).arg(bank);
}

QString AppLocalizations::textOf(const char* context, const char* source) const {
    // English has no catalogue (null). For French, an empty result means that no translation was
    // found, and the English source is shown instead of a blank.
    if (m_catalogue) {
        const QString translated = m_catalogue->translate(context, source);
        if (!translated.isEmpty()) return translated;
    }
    return QString::fromUtf8(source);
}

AppLanguage AppLocalizations::languageOf(const QLocale& locale) {
    const QStringList ui = locale.uiLanguages();
    if (ui.isEmpty()) return AppLanguage::english;
    // "fr", "fr-CA", "fr_FR": the language is what comes before the region.
    const QString first = ui.first();
    // The whole language part is compared: "fr-CA" gives "fr", while "frp" stays "frp" and means
    // English.
    const QString language = first.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
    return language == QLatin1String("fr") ? AppLanguage::french : AppLanguage::english;
}

const AppLocalizations& AppLocalizations::current() { return *languages().current; }

AppLanguage AppLocalizations::install(AppLanguage language, const QString& catalogue) {
    Languages& l = languages();
    // Cleared before any load, so that a failed load leaves English with no translator from an
    // earlier call.
    uninstallCatalogues(l);
    l.current = &l.english;
    if (language == AppLanguage::english) return AppLanguage::english;

    const QString path = catalogue.isEmpty() ? QString::fromLatin1(kCatalogue) : catalogue;
    // An empty catalogue loads but translates nothing: treated as damaged too.
    if (!l.appCatalogue.load(path) || l.appCatalogue.isEmpty()) {
        addLog(QStringLiteral("The French translation catalogue could not be loaded: the app is shown in English."));
        return AppLanguage::english;
    }
    QCoreApplication::installTranslator(&l.appCatalogue);
    l.catalogueInstalled = true;
    if (l.qtCatalogue.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&l.qtCatalogue);
        l.qtCatalogueInstalled = true;
    } else {
        addLog(QStringLiteral("Qt's French translation catalogue could not be loaded: Qt's own texts are in English."));
    }
    l.current = &l.french;
    return AppLanguage::french;
}
