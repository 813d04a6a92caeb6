#pragma once

// The application-wide settings.
//
// SettingsScreen ("Global settings", pushed by the vault list): in a column
// that always scrolls, GlobalSettingsView, the privacy-policy link, the terms
// link and the version line, centred, then a blank margin.
//
// GlobalSettingsView: three entries, each with a divider above it, then a
// divider and a margin:
// - ContactSupport "Need to be recontacted?" pushes ContactSupportPage;
// - ReleaseNotes "Release notes" runs storyOpenReleaseNotes;
// - ProxyListTile "HTTPS proxy config", its trailing text the shown proxy
//   configuration (manual, else detected; a password masked), redrawn at each
//   value the resolver publishes, opens the manual proxy dialog.
// The vault settings screen shows it too.
//
// PrivacyPolicyLink and TermsOfServiceLink: underlined hintMedium texts in
// #366CFC opening the legal pages.

#include "gui/app/Route.h"
#include "gui/widgets/SettingsEntry.h"

#include "business_logic/services/foundation/ObservableValue.h"

#include <functional>

class ClickableArea;
class Navigator;
class QScrollArea;
class QVBoxLayout;

class ContactSupport : public SettingsEntry {
    Q_OBJECT
public:
    explicit ContactSupport(QWidget* parent = nullptr);
};

class ReleaseNotes : public SettingsEntry {
    Q_OBJECT
public:
    explicit ReleaseNotes(QWidget* parent = nullptr);
};

class ProxyListTile : public SettingsEntry {
    Q_OBJECT
public:
    explicit ProxyListTile(QWidget* parent = nullptr);

private:
    Subscription m_subscription;
};

class GlobalSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit GlobalSettingsView(QWidget* parent = nullptr);

    ContactSupport* contactSupport() const { return m_contactSupport; }
    ReleaseNotes* releaseNotes() const { return m_releaseNotes; }
    ProxyListTile* proxyTile() const { return m_proxy; }

private:
    ContactSupport* m_contactSupport;
    ReleaseNotes* m_releaseNotes;
    ProxyListTile* m_proxy;
};

// A centred, underlined link text.
class SettingsLink : public QWidget {
    Q_OBJECT
public:
    SettingsLink(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
    ClickableArea* area() const { return m_area; }

private:
    ClickableArea* m_area;
};

class PrivacyPolicyLink : public SettingsLink {
    Q_OBJECT
public:
    explicit PrivacyPolicyLink(QWidget* parent = nullptr);
};

class TermsOfServiceLink : public SettingsLink {
    Q_OBJECT
public:
    explicit TermsOfServiceLink(QWidget* parent = nullptr);
};

// The links and the version line, centred, under the entries of both settings screens.
void addSettingsFooter(QVBoxLayout* column);
// The frame of a settings page on screen: its app bar (whose back arrow calls
// onBack) above a vertical scroll area whose column, edge to edge, is given in
// *column; the caller fills it, then ends it with the footer.
QScrollArea* buildSettingsPage(QWidget* screen, const QString& title, std::function<void()> onBack,
                               QVBoxLayout** column);

class SettingsScreen : public Route {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    GlobalSettingsView* globalSettings() const { return m_view; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    GlobalSettingsView* m_view;
    QScrollArea* m_scroll;
};

// The settings screens, registered in the ScreenFactory: SettingsScreen,
// VaultSettingsScreen, VaultPassword, ContactSupportPage.
void registerSettingsScreens();
