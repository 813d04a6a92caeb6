#pragma once

// The ⋮ menus of list rows (devices, contacts, recipients) and the other
// menus of the screens ("Add a field"): a QMenu of 48-high
// rows, each an icon of the icon font or a picture (#323232, or red #E53E3E with a red
// label for destructive entries, which come after a divider that sets them
// apart from the entries before them), plus disabled 48-high
// headings (hintMedium, grey), dividers (a 1-px line) and disabled entries, at most
// maxWidth wide (labels elided). Up/Down skip headings, dividers and disabled
// entries; Enter and a click run the entry's callback after the menu closed.
// A label may hold one line break (two lines, the row grows to fit them); an
// entry's icon may carry an orange badge on its corner and a short text after
// it (the recipients' count of the accesses entry).
//
// Labels are the screen's texts (tr()); a text from outside goes through
// externalMnemonicSafeText first (the menu shows "&&" as "&").
//
// Every menu has the theme's raised look (TessarynThemeData) and opens with
// popupInWindow: below the ⋮ that opened it, never over it, and wholly
// inside the window.

#include <QIcon>
#include <QMargins>
#include <QMenu>

#include <functional>

class QWidgetAction;

class ActionMenu : public QMenu {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 48;
    static constexpr int kDefaultMaxWidth = 320;

    explicit ActionMenu(QWidget* parent = nullptr);

    struct Entry {
        QString iconName;  // empty: no icon
        QString label;
        bool destructive = false;
        bool enabled = true;
        std::function<void()> onSelected;
        QString iconBadge;  // drawn on the icon's top right corner, orange
        QString afterIcon;  // a short text between the icon and the label
        QIcon picture;      // drawn at the icon's place, 24 square, when there is no iconName (a picture asset)
    };
    QAction* addEntry(Entry entry);
    QAction* addHeading(const QString& text);
    QAction* addDivider();
    // Before the first entry: rows keep the width they were built with.
    void setMaxWidth(int width);

    // The entry shown with this label (its text without mnemonic markup), or null.
    QAction* entryLabelled(const QString& label) const;
    // Whether the action is a red entry.
    static bool isDestructive(const QAction* action);
    static bool isHeading(const QAction* action);

    // The height of a ⋮ button, which a menu opened above it keeps clear.
    static constexpr int kAnchorHeight = 40;
    // What a card keeps between itself and the window's edges, where it can.
    static constexpr int kWindowMargin = 8;
    // Pops the menu up at `at` (global: the bottom left corner of the ⋮ that
    // opened it, or the pointer), its card wholly inside the window of the
    // menu's parent (see cardPlacement); where pop-ups must stay inside their
    // window (TessarynThemeData::popupsStayInTheirWindow), the shadow's margin
    // around the card too.
    void popupInWindow(const QPoint& at) { popupInWindow(this, at); }
    static void popupInWindow(QMenu* menu, const QPoint& at);
    // Where a card of that size goes (global coordinates): its top left at
    // `at`, moved left to end at the window's right edge (kWindowMargin inside
    // it); when the window has no room below `at`, above the ⋮ (its bottom
    // kAnchorHeight over `at`), else as low as the window lets it; never past
    // the window's left or top. `around` is what the menu's window adds
    // around the card that must stay inside the window as well: on each side
    // the card keeps the larger of kWindowMargin and that margin from the
    // window's edge (only that margin where the window is too small for both).
    static QRect cardPlacement(QSize card, QPoint at, QRect window, QMargins around = {});

private:
    int m_maxWidth = kDefaultMaxWidth;
};
