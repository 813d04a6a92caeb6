#pragma once

// The banners above every screen, in the App's banner slot:
//
// - the socket-failure banner (the local server for browser extensions could
//   not start): an orange strip with a warning glyph and its text, that cannot
//   be closed;
// - the storage banner (changes cannot be saved in the data directory: a full
//   disk, a read-only file system), drawn as the socket banner, with the
//   system's reason; it goes when a write succeeds again (storageWriteHealth);
// - the emergency-message banner (EmergencyMessageBanner).
//
// With none, the container is empty and the screens are not inset. With one
// or more (stacked in that order, the socket banner on top), the screens start
// 8 units above the lower edge of the banners: inset = banners' height - 8,
// the height coming from the layout for the window's width. The container
// rebuilds its banners when the socket flag, the storage health or the
// emergency state changes.
//
// The emergency banner shows outside text (the server's message and link):
// plain text, and the link opened through serviceOpenUrl (http and https only).

#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"
#include "business_logic/platform_and_web_services/local_filesystem/StorageWriteHealth.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QPointer>
#include <QWidget>

class BannerSlot;
class QLabel;
class QScrollArea;
class QToolButton;

// An orange warning row: the warning icon and a white text.
class WarningBanner : public QWidget {
public:
    QLabel* textLabel() const { return m_text; }

protected:
    WarningBanner(const QString& objectName, const QString& text, const QString& textName, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
};

class SocketErrorBanner : public WarningBanner {
    Q_OBJECT

public:
    explicit SocketErrorBanner(QWidget* parent = nullptr);
};

// Changes cannot be saved on this device, and the system's reason.
class StorageWriteBanner : public WarningBanner {
    Q_OBJECT

public:
    explicit StorageWriteBanner(const QString& reason, QWidget* parent = nullptr);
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
    // that stays false); state: emergencyMessageBannerState(); storage:
    // storageWriteHealth() (none: no storage banner).
    BannerContainer(BannerSlot& slot, ObservableValue<bool>& socketFailure,
                    ObservableValue<EmergencyMessageBannerState>& state,
                    ObservableValue<StorageWriteHealth>* storage = nullptr);

    // Builds a container and makes it the slot's content.
    static BannerContainer* install(BannerSlot& slot, ObservableValue<bool>& socketFailure,
                                    ObservableValue<EmergencyMessageBannerState>& state,
                                    ObservableValue<StorageWriteHealth>* storage = nullptr);

    SocketErrorBanner* socketBanner() const { return m_socketBanner; }
    StorageWriteBanner* storageBanner() const { return m_storageBanner; }
    EmergencyMessageBanner* emergencyBanner() const { return m_emergencyBanner; }
    bool hasBanner() const { return m_socketBanner || m_storageBanner || m_emergencyBanner; }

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
    ObservableValue<StorageWriteHealth>* m_storage;
    Subscription m_socketSubscription;
    Subscription m_stateSubscription;
    Subscription m_storageSubscription;
    SocketErrorBanner* m_socketBanner = nullptr;
    StorageWriteBanner* m_storageBanner = nullptr;
    EmergencyMessageBanner* m_emergencyBanner = nullptr;
};
