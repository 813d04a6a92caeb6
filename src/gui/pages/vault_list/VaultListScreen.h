#pragma once

// The first screen of the app, under every other for the whole run, on the
// surface colour, from the top: 128, the maker's logo 50 high, 48,
// Ios16PreventBiometry; the Shamir recovery blocks of the Pro vaults
// (followed by 48 when they show something) and the vault rows
// (VaultListView); 48, "Add a vault", 48; then WelcomeIlustration filling the
// rest of the height. Over the top right, 12 from the edges, the
// browser-extension button and, 12 further, the settings button.
//
// "Add a vault" stays wholly in the window: when the column does not fit,
// the gaps give way first (the top one down to 24, the 48s down to 24), then
// the picture (from the height it asks for, 300 or more in a wide window
// (WelcomeIlustration::wantedHeight), down to 250, its panel still whole), then the
// picture goes whole, its room given to the rows and what they leave back to
// the gaps; rows short of no more than their blank above the first and below
// the last take it from the gaps above them (the logo's first, the top one
// then); only then the blocks and rows scroll by themselves (down to one
// row's height), their scroll bar beside them (the column is the widest row
// with its 60 on each side, centred). Only a window too short even for that
// scrolls the whole page. No scroll bar shows while everything fits.
//
// "Add a vault" pushes CreateVaultScreen, the settings button SettingsScreen
// (both through the ScreenFactory); the extension button calls
// showBrowserExtensionSetupsDialog.

#include "gui/app/Route.h"
#include "gui/services/ScreenNames.h"

#include <functional>

class QPushButton;
class QScrollArea;
class VaultListBody;
class VaultListView;
class WelcomeIlustration;

// Draws nothing: biometric unlocking is not offered on this platform.
class Ios16PreventBiometry : public QWidget {
    Q_OBJECT
public:
    explicit Ios16PreventBiometry(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(0, 0); }
};

class VaultListScreen : public Route {
    Q_OBJECT

public:
    // Builds the Shamir recovery blocks of the Pro vaults (set by the Shamir
    // screens; none until then). The block hides itself when it has nothing to show.
    static std::function<QWidget*()>& proVaultShamirRecoveriesBuilder();

    explicit VaultListScreen(QWidget* parent = nullptr);

    VaultListView* listView() const { return m_list; }
    QPushButton* extensionButton() const { return m_extension; }
    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* addVaultButton() const { return m_addVault; }
    WelcomeIlustration* illustration() const { return m_illustration; }
    // The page's scroll area (scrolls only in a window too short for the column's smallest form).
    QScrollArea* scrollArea() const { return m_scroll; }
    // The scroll area of the Shamir blocks and the rows.
    QScrollArea* listScrollArea() const { return m_listScroll; }

    // The heights of the column's parts at a page height, given the natural
    // height of the blocks and rows, the button's height and the height the
    // picture asks for (see above).
    struct ColumnPlan {
        int topGap = 0;
        int logoGap = 0;  // after the logo
        int list = 0;
        int buttonGap = 0;  // above and below "Add a vault"
        int illustration = 0;
    };
    static ColumnPlan planColumn(int height, int listHeight, int buttonHeight, int pictureHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void push(ScreenName screenName);
    void placeTopButtons();

    QScrollArea* m_scroll;
    QScrollArea* m_listScroll;
    VaultListView* m_list;
    QPushButton* m_extension;
    QPushButton* m_settings;
    QPushButton* m_addVault;
    WelcomeIlustration* m_illustration;
};
