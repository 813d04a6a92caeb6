#pragma once

// A published personal vault (empty until a test publishes content), a
// window with a navigator (the current one) over a host page standing for the
// vault screen, the toasts and copies recorded, the credential-body stories
// faked, and the one-time password card's clock and ticker driven by hand.

#include "business_logic/business_state/search/VaultContentFixture.h"
#include "gui/app/Navigator.h"
#include "gui/pages/credential_tiles/CredentialTileScreens.h"
#include "gui/pages/credential_tiles/TotpCard.h"
#include "gui/widgets/credential/CredentialList.h"
#include "support/AsyncTestSupport.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingCredentialTileStories.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace credentialtilestest {

// Ticks by hand; one instance per card.
class ManualTotpTicker final : public TotpTicker {
public:
    explicit ManualTotpTicker(std::vector<ManualTotpTicker*>& all) : m_all(all) { m_all.push_back(this); }
    ~ManualTotpTicker() override { std::erase(m_all, this); }
    void start(std::function<void()> onTick) override {
        m_onTick = std::move(onTick);
        running = true;
    }
    void stop() override { running = false; }
    void tick() {
        if (running && m_onTick) m_onTick();
    }
    bool running = false;

private:
    std::vector<ManualTotpTicker*>& m_all;
    std::function<void()> m_onTick;
};

// The bodies, shortcuts and screens of the credential rows registered for a
// scope, as the program does; the empty bodies and no shortcut again after.
class ScopedCredentialTileScreens {
public:
    ScopedCredentialTileScreens() { registerCredentialTileScreens(); }
    ~ScopedCredentialTileScreens() {
        for (auto kind : {CredentialTile::Kind::internetAccount, CredentialTile::Kind::secureCode,
                          CredentialTile::Kind::connectorAccount})
            CredentialTile::bodyProvider(kind) = nullptr;
        CredentialListView::copyShortcut() = nullptr;
        unregisterCredentialTileScreens();
    }
    ScopedCredentialTileScreens(const ScopedCredentialTileScreens&) = delete;
    ScopedCredentialTileScreens& operator=(const ScopedCredentialTileScreens&) = delete;
};

class CredentialTilesTest : public searchtest::VaultContentFixture {
protected:
    void SetUp() override {
        VaultContentFixture::SetUp();
        m_savedTiming = TotpCard::timing();
        TotpCard::timing() = {[this] { return DateTimeValue::fromMilliseconds(nowMs, true); },
                              [this] { return std::make_unique<ManualTotpTicker>(tickers); }};
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        host = new Route(QStringLiteral("VaultScreen"));
        hostLayout = new QVBoxLayout(host);
        navigator->push(host);
        guitest::showActive(*window, QSize(800, 600));
    }
    void TearDown() override {
        window.reset();
        testsupport::drainEvents();
        TotpCard::timing() = m_savedTiming;
        VaultContentFixture::TearDown();
    }

    // Advances the clock by ms in ticks of 100 ms, ticking every running ticker.
    void advance(int64_t ms) {
        for (int64_t done = 0; done < ms; done += 100) {
            nowMs += 100;
            for (ManualTotpTicker* ticker : std::vector<ManualTotpTicker*>(tickers)) ticker->tick();
        }
    }

    template <class Widget>
    Widget* top() {
        testsupport::drainEvents();
        return dynamic_cast<Widget*>(navigator->top());
    }

    int64_t nowMs = 1700000000000;
    std::vector<ManualTotpTicker*> tickers;
    ScopedControlFakes fakes;
    ScopedCredentialTileStories tiles;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    Route* host = nullptr;
    QVBoxLayout* hostLayout = nullptr;

private:
    TotpCard::Timing m_savedTiming;
};

}  // namespace credentialtilestest
