#pragma once

// The user messages of the system's exceptions, in English or French. A
// message exists for the kinds of the table in TessarynCoreExceptionTranslations.cpp
// only, matched by exact type (typeid): a kind never takes another kind's row,
// so any other exception gives none. Values an exception carries are inserted
// (reason phrase, status code, shared vault name or identifier, contact name,
// browser name, cause text), outside texts through externalDisplayText; a
// blocked authentication's seconds are counted from now to its retry date,
// cut toward zero and never below 0.
//
// errorMessageOf(error) is what screens show for a failure: the message, or
// "An error occurred." when there is none.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "gui/l10n/AppLocalizations.h"

#include <QString>

#include <exception>
#include <optional>

class TessarynCoreExceptionTranslations {
public:
    static std::optional<QString> t(const std::exception& error,
                                    const AppLocalizations& language = AppLocalizations::current(),
                                    const DateTimeValue& now = DateTimeValue::now());
    // None for an empty pointer and for anything that is not a std::exception.
    static std::optional<QString> t(const std::exception_ptr& error,
                                    const AppLocalizations& language = AppLocalizations::current(),
                                    const DateTimeValue& now = DateTimeValue::now());

    // The number of kinds that have a message.
    static int kindCount();
};

// The translated message of error; for a request that got no answer (the
// server could not be reached: refused, not found, timed out) "The server
// could not be reached. Check your internet connection and try again.";
// else "An error occurred." ("Une erreur est survenue").
QString errorMessageOf(const std::exception_ptr& error, const AppLocalizations& language = AppLocalizations::current(),
                       const DateTimeValue& now = DateTimeValue::now());
// While a story hands its screen a change that could not be saved on this
// device (story::failureBeingTold: a callback that is not given the error),
// that failure's message with the system's reason; otherwise fallback.
QString notSavedMessageOr(const QString& fallback, const AppLocalizations& language = AppLocalizations::current());
// "An error occurred." in the language; while a story hands its screen a
// failure (story::failureBeingTold), the server-unreachable message for a
// request that got no answer, or notSavedMessageOr's message.
QString genericErrorMessage(const AppLocalizations& language = AppLocalizations::current());
// The system's reason for a refused write ("No space left on device", in the
// system's language) as it reads inside a sentence: its first letter in lower
// case when its first word is a plain capitalised word ("no space left on
// device", "read-only file system"); a reason that starts with an acronym or
// any other form is kept as it is.
QString reasonInSentence(const QString& reason);
