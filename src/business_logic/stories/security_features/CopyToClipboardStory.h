#pragma once

// The copy buttons: a text handed to the clipboard, a sensitive one through
// the secure clipboard (marked for clipboard managers, cleared 45 seconds
// later while the vault's secure-clipboard preference is on).

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// A null text does nothing and calls no callback. Otherwise
// SecureClipboard::set(text, isSensitive, shouldUseSecureClipboardState), then
// onSuccess(); on failure the failure is reported under
// "storyCopyToClipboard" and onError() called. Nothing is logged: the copied
// text never reaches the log.
QCoro::Task<> storyCopyToClipboard(std::optional<QString> text, bool isSensitive, std::function<void()> onError,
                                   std::function<void()> onSuccess);
