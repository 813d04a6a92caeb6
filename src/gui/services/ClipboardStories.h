#pragma once

// The copy story of the copy buttons (ClipboardButton): the value goes to the
// clipboard, a sensitive one (passwords, codes, card and IBAN numbers, backup
// and transfer codes) through SecureClipboard, which marks it for clipboard
// managers and empties the clipboard 45 s later. Exactly one of the callbacks
// runs: onSuccess once copied, onError when the copy failed.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClipboardStories {
public:
    virtual ~ClipboardStories() = default;

    virtual QCoro::Task<> storyCopyToClipboard(std::optional<QString> value, bool isSensitive,
                                               std::function<void()> onError, std::function<void()> onSuccess) = 0;

    // The forwarder to the story.
    static std::shared_ptr<ClipboardStories> makeProduction();
};
