#pragma once

// Small controls of the screens.
//
// QRButton: always QRButtonPlaceholder, a disabled raised button (#C0C3D0)
// with the QR-scanner glyph 36 px high above "Scan": scanning is not offered
// here, the screens keep their manual text input.
//
// ProVaultLabel / PersoVaultLabel: the vault-kind badge, upper case, radius 4,
// thin border; large "PRO vault" / "PERSONAL vault", small "PRO" / "PERSO".
//
// FolderIcon: "assets/icons/folder_shared.svg" for the root of a shared vault,
// else "assets/icons/folder.svg", 24 wide, #C0C3D0 when greyed, else #323232.
//
// AddFieldButton: an outlined "Add a field" button anchoring a menu of the
// given entries (an ActionMenu, as every menu of the screens: the same rows,
// card and shadow), opened under the button; a press opens the menu, or
// closes it when it is open. An entry runs once the menu has closed.

#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/Buttons.h"

#include <QIcon>
#include <QLabel>

#include <vector>

class FolderState;

class QRButtonPlaceholder : public TessarynButton {
    Q_OBJECT
public:
    explicit QRButtonPlaceholder(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

using QRButton = QRButtonPlaceholder;

class VaultKindLabel : public QLabel {
    Q_OBJECT
public:
    VaultKindLabel(const QString& text, const QColor& background, const QColor& foreground, bool large,
                   QWidget* parent = nullptr);
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

private:
    QColor m_background;
    QColor m_foreground;
};

class ProVaultLabel : public VaultKindLabel {
    Q_OBJECT
public:
    explicit ProVaultLabel(bool large = false, QWidget* parent = nullptr);
};

class PersoVaultLabel : public VaultKindLabel {
    Q_OBJECT
public:
    explicit PersoVaultLabel(bool large = false, QWidget* parent = nullptr);
};

class FolderIcon : public QLabel {
    Q_OBJECT
public:
    static constexpr int kWidth = 24;
    FolderIcon(const FolderState& folder, bool greyed = false, QWidget* parent = nullptr);
    FolderIcon(bool sharedVault, bool greyed, QWidget* parent = nullptr);

    const QString& assetPath() const { return m_asset; }
    QColor color() const { return m_color; }

private:
    QString m_asset;
    QColor m_color;
};

struct AddFieldEntry {
    QString label;
    std::function<void()> onSelected;
    QString iconName = {};  // a glyph of Icons before the label, when set
    QIcon picture = {};     // else this picture, when set
};

class AddFieldButton : public OutlinedTightColoredButton {
    Q_OBJECT
public:
    explicit AddFieldButton(std::vector<AddFieldEntry> entries, QWidget* parent = nullptr);
    ActionMenu* menu() const { return m_menu; }

private:
    void toggle();
    ActionMenu* m_menu;
};
