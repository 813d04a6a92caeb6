#pragma once

// Small display helpers shared by several screens:
//
// - strengthIconForList(strength): a 30-unit shield glyph by AggStrength
//   (red gpp_bad #E53E3E, orange gpp_maybe #DD6B20, green gpp_good #38B2AC,
//   unknown shield #C0C3D0);
// - strengthDescription(strength, language): the advice text by AggStrength,
//   duplicate count and entropy class.
//   Both read a strength already rated: never the estimator while painting.
// - remainingTimeFromDate(date, language, now): "N days left" … "expired",
//   each unit cut toward zero;
// - hideCharacters(text): one "•" per UTF-16 code unit;
// - credentialElementIcon(element): the asset path of the credential's kind
//   ("assets/icons/digicode.svg", "assets/icons/website.svg",
//   "assets/icons/logo-margin.svg"). Any other kind gets the neutral
//   "assets/icons/neutral.svg" and one report "No icon for type <kind>"
//   (NotImplementedError): never an exception out of a paint or a layout.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/password_strength/Strength.h"
#include "gui/l10n/AppLocalizations.h"

#include <QPixmap>
#include <QString>

QPixmap strengthIconForList(const DetailedStrength& strength, qreal devicePixelRatio = 1.0);
QString strengthGlyphName(AggStrength strength);
QColor strengthColor(AggStrength strength);
QString strengthDescription(const DetailedStrength& strength,
                            const AppLocalizations& language = AppLocalizations::current());

QString remainingTimeFromDate(const DateTimeValue& date, const AppLocalizations& language = AppLocalizations::current(),
                              const DateTimeValue& now = DateTimeValue::now());

QString hideCharacters(const QString& text);

QString credentialElementIcon(const CredentialElementState& element);
inline constexpr const char* kNeutralCredentialIcon = "assets/icons/neutral.svg";
