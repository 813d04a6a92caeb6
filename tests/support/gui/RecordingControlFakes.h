#pragma once

// Fakes of the app-wide controls' tests and gallery: the copy story
// (records each copy, then succeeds or fails as told), the toasts shown
// (kind and text) and single-shot timers fired by hand.

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "gui/services/ClipboardStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/SearchFooter.h"

#include <QStringList>

#include <map>
#include <vector>
#include <memory>

class RecordingClipboardStories final : public ClipboardStories {
public:
    struct Copy {
        QString value;
        bool isSensitive;
    };

    QCoro::Task<> storyCopyToClipboard(std::optional<QString> value, bool isSensitive, std::function<void()> onError,
                                       std::function<void()> onSuccess) override {
        copies.push_back({value.value_or(QString()), isSensitive});
        if (fails) onError();
        else onSuccess();
        co_return;
    }

    std::vector<Copy> copies;
    bool fails = false;
};

class RecordingControlToasts final : public TessarynNotifications {
public:
    void show(Kind kind, const QString& text) override {
        kinds.push_back(kind);
        shown.append((kind == Kind::success ? QStringLiteral("success: ")
                      : kind == Kind::error ? QStringLiteral("error: ")
                                            : QStringLiteral("other: ")) +
                     text);
    }
    // One line: "several: " and the entries as show() writes them, joined by " | ".
    void showSeveral(const std::vector<std::pair<Kind, QString>>& entries) override {
        QStringList parts;
        for (const auto& [kind, text] : entries) {
            parts.append((kind == Kind::success ? QStringLiteral("success: ")
                          : kind == Kind::error ? QStringLiteral("error: ")
                          : kind == Kind::warning ? QStringLiteral("warning: ")
                                                  : QStringLiteral("other: ")) +
                         text);
        }
        shown.append(QStringLiteral("several: ") + parts.join(QStringLiteral(" | ")));
    }
    QStringList shown;
    // The kind of each single toast, in order (showSeveral adds none).
    std::vector<Kind> kinds;
};

// Registers both fakes for a scope.
class ScopedControlFakes {
public:
    ScopedControlFakes() { ServiceRegistry::instance().registerService<TessarynNotifications>(toasts); }
    ~ScopedControlFakes() { ServiceRegistry::instance().unregisterService<TessarynNotifications>(); }
    ScopedControlFakes(const ScopedControlFakes&) = delete;
    ScopedControlFakes& operator=(const ScopedControlFakes&) = delete;

    std::shared_ptr<RecordingClipboardStories> clipboard = std::make_shared<RecordingClipboardStories>();
    std::shared_ptr<RecordingControlToasts> toasts = std::make_shared<RecordingControlToasts>();

private:
    ScopedStoryInterface<ClipboardStories> m_registration{clipboard};
};

class ManualDebounceTimers final : public DebounceTimers {
public:
    Handle start(std::chrono::milliseconds delay, std::function<void()> callback) override {
        delays.push_back(delay);
        pending.emplace(++m_last, std::move(callback));
        return m_last;
    }
    void cancel(Handle handle) override { pending.erase(handle); }
    // Fires every pending timer (in start order).
    void fireAll() {
        auto due = std::exchange(pending, {});
        for (auto& [handle, callback] : due) callback();
    }

    std::map<Handle, std::function<void()>> pending;
    std::vector<std::chrono::milliseconds> delays;

private:
    Handle m_last = 0;
};
