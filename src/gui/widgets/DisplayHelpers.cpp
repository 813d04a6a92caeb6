/*
 * Turns values that are already computed (a strength rating, a date, a text, a credential) into
 * the glyph, colour, sentence or asset path that a screen shows. strengthIconForList joins the
 * glyph and colour lookups, both keyed on aggStrength, while the sentences are looked up through
 * AppLocalizations by their source text and get their number filled in afterwards. The functions
 * share no mutable state, so they can be called in any order. A credential of an unknown kind is
 * reported and still gets an icon.
 */
#include "gui/widgets/DisplayHelpers.h"

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "gui/theme/Icons.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// Must stay equal to the context literal in the QT_TRANSLATE_NOOP calls below: the macro only
// marks a text for extraction and yields the source, while textOf looks it up under this name. The
// same holds for kRemainingContext.
constexpr const char* kStrengthContext = "DetailedStrength";
constexpr const char* kRemainingContext = "RemainingTime";
constexpr int kStrengthIconSize = 30;

// typeid on a reference to a polymorphic type gives the object's real class, not the declared
// base. If demangling fails, the mangled name is returned, so the report still tells the kind.
QString kindNameOf(const CredentialElementState& element) {
    const char* mangled = typeid(element).name();
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence free as the deleter instead of delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

}  // namespace

QString strengthGlyphName(AggStrength strength) {
    switch (strength) {
    case AggStrength::red: return QStringLiteral("gpp_bad");
    case AggStrength::orange: return QStringLiteral("gpp_maybe");
    case AggStrength::green: return QStringLiteral("gpp_good");
    case AggStrength::unknown: return QStringLiteral("shield");
    }
    // Reached only by a value outside the enumerators, which is shown like unknown. Without a
    // default case the compiler can warn when a new enumerator is not handled.
    return QStringLiteral("shield");
}

QColor strengthColor(AggStrength strength) {
    switch (strength) {
    case AggStrength::red: return {0xE5, 0x3E, 0x3E};
    case AggStrength::orange: return {0xDD, 0x6B, 0x20};
    case AggStrength::green: return {0x38, 0xB2, 0xAC};
    case AggStrength::unknown: return {0xC0, 0xC3, 0xD0};
    }
    return {0xC0, 0xC3, 0xD0};
}

QPixmap strengthIconForList(const DetailedStrength& strength, qreal devicePixelRatio) {
    return Icons::pixmap(strengthGlyphName(strength.aggStrength), strengthColor(strength.aggStrength),
                         kStrengthIconSize, devicePixelRatio);
}

QString strengthDescription(const DetailedStrength& strength, const AppLocalizations& language) {
    const auto text = [&](const char* source) { return language.textOf(kStrengthContext, source); };
    // The number goes in after the lookup, because the translation is keyed on the text that still
    // holds %1.
    const auto counted = [&](const char* source) {
        return language.textOf(kStrengthContext, source).arg(strength.duplicateCount);
    };
    const int64_t n = strength.duplicateCount;
    switch (strength.aggStrength) {
    case AggStrength::unknown:
        return text(QT_TRANSLATE_NOOP("DetailedStrength",
                                      "The password strength could not be evaluated. Please contact us."));
    case AggStrength::green: return text(QT_TRANSLATE_NOOP("DetailedStrength", "Robust and unique, it's perfect!"));
    case AggStrength::orange:
        // Zero duplicates means unique: the text has no %1 and the entropy class is not consulted.
        if (n == 0) {
            return text(
                QT_TRANSLATE_NOOP("DetailedStrength", "Somewhat weak but not reused. Think about changing it."));
        }
        if (strength.entropicStrength == EntropicStrength::medium) {
            return counted(QT_TRANSLATE_NOOP("DetailedStrength",
                                             "Somewhat weak and reused %1 times. Think about changing it."));
        }
        // With duplicates, every entropy class but medium ends here.
        return counted(QT_TRANSLATE_NOOP("DetailedStrength", "Robust but reused %1 times. Think about changing it."));
    case AggStrength::red:
        if (n == 0) return text(QT_TRANSLATE_NOOP("DetailedStrength", "Very weak (but unique). Change it urgently!"));
        if (strength.entropicStrength == EntropicStrength::weak) {
            return counted(QT_TRANSLATE_NOOP("DetailedStrength", "Very weak and reused %1 times. Change it urgently!"));
        }
        if (strength.entropicStrength == EntropicStrength::medium) {
            return counted(
                QT_TRANSLATE_NOOP("DetailedStrength", "Somewhat weak but reused %1 times. Change it urgently!"));
        }
        return counted(QT_TRANSLATE_NOOP("DetailedStrength", "Robust but reused %1 times. Change it urgently!"));
    }
    return QString();
}

QString remainingTimeFromDate(const DateTimeValue& date, const AppLocalizations& language, const DateTimeValue& now) {
    // Integer division cuts toward zero in each unit.
    const int64_t microseconds = date.usSinceEpoch - now.usSinceEpoch;
    const int64_t seconds = microseconds / 1'000'000;
    const int64_t minutes = microseconds / 60'000'000;
    const int64_t hours = microseconds / 3'600'000'000LL;
    const int64_t days = microseconds / 86'400'000'000LL;
    const auto text = [&](const char* source) { return language.textOf(kRemainingContext, source); };
    // The units are tested from the largest down and the first match wins, so the order matters.
    // With 47 h 59 min left, days is 1 and hours is 47: "47 hours left". With 119 minutes, hours
    // is 1, so the minutes test gives "1 hour left". With 90 seconds, minutes is 1 and the seconds
    // test gives "1 minute left". Half a second cuts to 0 and a past date is zero or negative:
    // both read "expired".
    if (days >= 2) return text(QT_TRANSLATE_NOOP("RemainingTime", "%1 days left")).arg(days);
    if (hours >= 2) return text(QT_TRANSLATE_NOOP("RemainingTime", "%1 hours left")).arg(hours);
    if (minutes >= 60) return text(QT_TRANSLATE_NOOP("RemainingTime", "1 hour left"));
    if (minutes >= 2) return text(QT_TRANSLATE_NOOP("RemainingTime", "%1 minutes left")).arg(minutes);
    if (seconds >= 60) return text(QT_TRANSLATE_NOOP("RemainingTime", "1 minute left"));
    if (seconds < 1) return text(QT_TRANSLATE_NOOP("RemainingTime", "expired"));
    return text(QT_TRANSLATE_NOOP("RemainingTime", "less than a minute left"));
}

QString hideCharacters(const QString& text) { return QString(text.size(), QChar(0x2022)); }

QString credentialElementIcon(const CredentialElementState& element) {
    if (dynamic_cast<const SecureCodeState*>(&element)) return QStringLiteral("assets/icons/digicode.svg");
    if (dynamic_cast<const InternetAccountState*>(&element)) return QStringLiteral("assets/icons/website.svg");
    if (dynamic_cast<const ConnectorAccountState*>(&element)) return QStringLiteral("assets/icons/logo-margin.svg");
    try {
        // Thrown and caught on the spot so that std::current_exception has an exception to hand to
        // reportException; control then goes on to the neutral icon.
        throw NotImplementedError(("No icon for type " + kindNameOf(element)).toStdString());
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("CredentialElementX.icon"));
    }
    return QString::fromLatin1(kNeutralCredentialIcon);
}
