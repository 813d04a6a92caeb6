#pragma once

// The banners above every screen, in the App's banner slot:
//
// - the socket-failure banner (the local server for browser extensions could
//   not start): an orange strip with a warning glyph and its text, that cannot
//   be closed;
// - the emergency-message banner (EmergencyMessageBanner).
//
// With neither, the container is empty and the screens are not inset. With
// one or both (stacked, the socket banner on top), the screens start 8 units
// above the lower edge of the banners: inset = banners' height - 8, the height
// coming from the layout for the window's width. The container rebuilds its
// banners when the socket flag or the emergency state changes.
//
// The emergency banner shows outside text (the server's message and link):
// plain text, and the link opened through serviceOpenUrl (http and https only).

#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QPointer>
#include <QWidget>

class BannerSlot;
class QLabel;
class QScrollArea;
class QToolButton;

class SocketErrorBanner : public QWidget {
    Q_OBJECT

public:
    explicit SocketErrorBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class EmergencyMessageBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kExpandedMaxHeight = 164;
    static constexpr int kCollapsedHeight = 48;
    static constexpr int kMinimumWidth = 600;

    EmergencyMessageBanner(const EmergencyMessage& message, bool isExpanded, QWidget* parent = nullptr);

    // The text shown: the entry of the current language (even empty), else
    // the "en" entry, else the default text.
    static QString textOf(const EmergencyMessage& message, const QString& localeName);

    bool isExpanded() const { return m_expanded; }
    QToolButton* chevron() const { return m_chevron; }
    QWidget* labelRow() const { return m_labelRow; }
    QLabel* textLabel() const { return m_text; }
    // The "Click here for more information." control; nullptr without a link.
    QWidget* linkButton() const { return m_link; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggle();
    void openLink();

    bool m_expanded;
    std::optional<QString> m_url;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_text = nullptr;
    QWidget* m_link = nullptr;
    QWidget* m_labelRow = nullptr;
    QToolButton* m_chevron = nullptr;
};

class BannerContainer : public QWidget {
    Q_OBJECT

public:
    // socketFailure: the bridge's showSocketErrorBannerNotifier (or a flag
    // that stays false); state: emergencyMessageBannerState().
    BannerContainer(BannerSlot& slot, ObservableValue<bool>& socketFailure,
                    ObservableValue<EmergencyMessageBannerState>& state);

    // Builds a container and makes it the slot's content.
    static BannerContainer* install(BannerSlot& slot, ObservableValue<bool>& socketFailure,
                                    ObservableValue<EmergencyMessageBannerState>& state);

    SocketErrorBanner* socketBanner() const { return m_socketBanner; }
    EmergencyMessageBanner* emergencyBanner() const { return m_emergencyBanner; }
    bool hasBanner() const { return m_socketBanner || m_emergencyBanner; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateInset();

    QPointer<BannerSlot> m_slot;
    ObservableValue<bool>& m_socketFailure;
    ObservableValue<EmergencyMessageBannerState>& m_state;
    Subscription m_socketSubscription;
    Subscription m_stateSubscription;
    SocketErrorBanner* m_socketBanner = nullptr;
    EmergencyMessageBanner* m_emergencyBanner = nullptr;
};
