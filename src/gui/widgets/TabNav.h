#pragma once

// The tab bar: 90 % of the window width, centred; the tabs in one row of
// equal shares 1 px apart on a rounded #EAEBEF background with a thin border.
// Below the breakpoint (window width < breakpoint) it is compact: each tab
// shows its icon, else its short label, else its label, and the label is its
// tooltip; from the breakpoint up the full labels, centred, on at most two
// lines. Compactness is computed again on resize only.
//
// A tab (VaultNavItem) is #D5D7E0 while it has keyboard focus, else white
// with a faint shadow when selected; an orange #DD6B20 dot marks its badge. A
// click, or Enter on the focused tab, calls its callback; Enter then moves the
// focus to the next control. Labels are the screens' own texts.

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

struct NavItemDescriptor {
    QString label;
    QIcon icon;  // none: null
    std::optional<QString> shortLabel;
    bool selected = false;
    std::function<void()> onTap;
    bool badge = false;
};

// One tab of TabNav.
class VaultNavItem : public QWidget {
    Q_OBJECT
public:
    explicit VaultNavItem(NavItemDescriptor descriptor, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    const NavItemDescriptor& descriptor() const { return m_descriptor; }
    // What the tab shows: its label, short label, or nothing for its icon.
    QString shownText() const;
    bool showsIcon() const { return m_compact && !m_descriptor.icon.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void tap();

    NavItemDescriptor m_descriptor;
    bool m_compact = false;
    bool m_pressed = false;
};

class TabNav : public QWidget {
    Q_OBJECT
public:
    TabNav(std::vector<NavItemDescriptor> items, int breakpoint, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    const std::vector<VaultNavItem*>& items() const { return m_items; }
    // The bar's rectangle inside this widget.
    QRect barRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    int m_breakpoint;
    bool m_compact = false;
    std::vector<VaultNavItem*> m_items;
};
