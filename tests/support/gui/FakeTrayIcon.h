#pragma once

// A TrayIcon of the tests: records "setIcon", "setToolTip:<text>",
// "setContextMenu", "show", "hide", "openContextMenu"; isSystemTrayAvailable
// answers `available`; setIcon throws when failIcon is set. activate() plays a
// desktop event. FakeTrayFactory installs it for a scope (the last made in `made`, its calls in `calls`).

#include "gui/services/SystemTray.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <stdexcept>

class FakeTrayIcon final : public TrayIcon {
public:
    // The calls are written to the factory's list, which outlives the icon.
    explicit FakeTrayIcon(QStringList& log) : calls(log) {}

    bool isSystemTrayAvailable() const override { return available; }
    void setIcon(const QIcon& icon) override {
        if (failIcon) throw std::runtime_error("the icon cannot be shown");
        calls.append(QStringLiteral("setIcon"));
        iconSet = !icon.isNull();
    }
    void setToolTip(const QString& text) override { calls.append(QStringLiteral("setToolTip:") + text); }
    void setContextMenu(QMenu* contextMenu) override {
        calls.append(QStringLiteral("setContextMenu"));
        menu = contextMenu;
    }
    void show() override {
        calls.append(QStringLiteral("show"));
        visible = true;
    }
    void hide() override {
        calls.append(QStringLiteral("hide"));
        visible = false;
    }
    bool isVisible() const override { return visible; }
    void openContextMenu() override { calls.append(QStringLiteral("openContextMenu")); }

    void activate(Activation activation) { emit activated(activation); }

    bool available = true;
    bool failIcon = false;
    bool iconSet = false;
    bool visible = false;
    QMenu* menu = nullptr;
    QStringList& calls;
};

class FakeTrayFactory {
public:
    FakeTrayFactory() {
        SystemTrayService::setTrayFactory([this] {
            auto tray = std::make_unique<FakeTrayIcon>(calls);
            tray->available = available;
            tray->failIcon = failIcon;
            made = tray.get();
            return std::unique_ptr<TrayIcon>(std::move(tray));
        });
    }
    ~FakeTrayFactory() { SystemTrayService::setTrayFactory({}); }
    FakeTrayFactory(const FakeTrayFactory&) = delete;
    FakeTrayFactory& operator=(const FakeTrayFactory&) = delete;

    // What the next icon is told.
    bool available = true;
    bool failIcon = false;
    // Null once the icon has gone.
    QPointer<FakeTrayIcon> made;
    QStringList calls;
};
