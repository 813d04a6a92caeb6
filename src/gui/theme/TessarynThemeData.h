#pragma once

// The look of every screen: the Fusion style, a palette and one application
// style sheet built from the theme's roles, and Inter as the default font.
// themeData() builds it afresh at each call; install() puts it in force for
// the whole application (App and AppStartError do, before building anything).
//
// Roles in the palette: primary #4D54D1 is QPalette::Highlight (white on it);
// the surface is white with #111111 on it (Window, Base, Button and their texts).
//
// Buttons: a QPushButton is a raised button (#4D54D1, white bodySemiBold text,
// 24 x 8 of inner space, at least 48 x 48, radius 6; #4D54D1 at half opacity
// when disabled). Other kinds are chosen with setButtonStyle() (the property
// "buttonStyle"): outlined, filled, text and floating. A QCheckBox with the
// property "toggleSwitch" set is drawn as a switch.
//
// The toolkit's own dialogs (file dialogs, message boxes) keep their buttons
// plain: the outlined look, their default button alone in #4D54D1 (never the
// raised look of the app's buttons on Cancel).
//
// A menu (every QMenu) is a white card (radius 8, a 1-px frame #2E3862 at
// 16 %) raised over the page by a soft shadow, drawn in a transparent margin
// (kMenuShadow) of the menu's window: the look is set when the style polishes
// a menu not shown yet (a window already made keeps the flat framed look).
// The shadow needs a window system that composites translucent windows: each
// time a menu opens it asks windowsComposited(), and where nothing composites
// (an X11 desktop without a compositing manager, which would draw the margin
// black) the window is the framed card alone, opaque, with no margin. On X11
// a menu's window declares itself a pop-up menu (_NET_WM_WINDOW_TYPE), so
// that compositors and window managers treat it as one.
//
// A QComboBox is drawn as a text field (the same outline, inner space and so
// the same height) with a chevron at its end; focused it keeps the outline on
// a faint lavender, disabled its text, outline and chevron fade. Its list
// drops down under it (above it where the screen has no room below) as the
// same card as the menus, as wide as the field, its entries in bodyNormal
// (16 inside the card's edges, the current one on a faint lavender), and
// declares itself a drop-down menu on X11.

#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>

class QApplication;
class QPainter;
class QRect;
class QPushButton;
class QWidget;

struct ThemeData {
    QPalette palette;
    QString styleSheet;
    QFont font;  // the default text (Inter 14)
};

enum class ButtonStyle { raised, outlined, filled, text, floating };

class TessarynThemeData {
public:
    // Keyboard focus everywhere: a ring of this colour, never a fill that
    // reads as pressed (the style sheet's buttons and the style's focus
    // frames of tool buttons, check boxes, tabs and list rows alike).
    static inline const QColor kFocusRing{0x8D, 0xAB, 0xFF};

    // The focus is shown only once the keyboard has moved it (Tab, Backtab,
    // a shortcut), as desktop toolkits do, until the next mouse press: a
    // screen opened with the mouse shows no ring on the control that got the
    // focus, one opened from the keyboard does. The focused control then has
    // the property "focusRing" set to true (the style sheet's rings read it)
    // and is repainted when it changes (a control that draws its own ring
    // asks showsFocusRing). Kept by install()'s application event filter.
    static bool focusRingsShown();
    // Whether widget has the focus and the rings are shown.
    static bool showsFocusRing(const QWidget* widget);
    // The ring of a control that draws its own: kFocusRing, 2 wide, just
    // inside area, corners rounded by radius, nothing filled.
    static void drawFocusRing(QPainter& painter, const QRectF& area, qreal radius = 6);

    // The transparent margin around a menu's card that holds its shadow.
    static inline const QMargins kMenuShadow{12, 8, 12, 16};
    // The dynamic property a menu opener sets on its menu: the global point it
    // opened it at (QPoint). The shadow is not cast over the side of the card
    // that meets it.
    static constexpr const char* kPopupAnchorProperty = "popupAnchor";

    // Whether the window system composites translucent windows now: on X11
    // while a compositing manager owns the screen's _NET_WM_CM_S<n> selection
    // (asked anew at each call, so a manager started or stopped during the
    // run is followed); Wayland and the offscreen platform always do.
    static bool windowsComposited();
    // The margin a raised menu keeps around its card when it opens now:
    // kMenuShadow where windows are composited, none elsewhere.
    static QMargins menuShadowMargins();
    // Sets a raised menu's margin (and, without the shadow, its rounded
    // shape) for the window system as it is now. Each opening does it; a
    // caller that places the menu from its size does it first.
    static void followCompositing(QWidget* menu);

    // Whether a pop-up's whole window (its card and the shadow's margin) must
    // stay inside the window it opens from: where the window system places a
    // pop-up from its window and a compositor moves one that crosses the edge
    // of the output (flipped to the other side of the point it opens at, or
    // slid), while the program cannot know where its window lies on the
    // output (Wayland). Elsewhere pop-ups are placed on the screen.
    static bool popupsStayInTheirWindow();
    // Where a drop-down's list card goes (global coordinates), for its field
    // and the card's size: as wide as the field (or as the card, when wider)
    // from the field's left edge, moved left to stay inside `area`. Without
    // `keptInside`, `area` is the screen's available area and the list keeps
    // the side and height the toolkit gave it (right under the field when
    // `below`, else right above it). With it, `area` is the field's window,
    // which the list's whole window (the card and keptInside around it) stays
    // inside: under the field when the card fits there, else above it when it
    // fits there, else on the side with more room, as high as that room.
    static QRect dropDownListPlacement(QRect field, QSize card, bool below, QRect area,
                                       std::optional<QMargins> keptInside = std::nullopt);

    static ThemeData themeData();

    // Fusion (its focus frame drawn as the ring above), the palette, the font and the style sheet of themeData() for the
    // application (the style sheet is set again only when it differs), and
    // the filter that follows how the focus moved (focusRingsShown). The
    // first call also checks the fonts: each missing family (Inter, Noto Sans
    // Mono, Material Icons) is one log line, never a failure. UI thread.
    static void install();

    // Sets the property the style sheet reads (and, for outlined buttons, the
    // full available width), then polishes the button again.
    static void setButtonStyle(QPushButton* button, ButtonStyle style);

    // The shadow of a bar at a page's bottom (the save bar), raised over the
    // content above it: black at 40/255, blurred 8, cast 1 upward.
    static void setBottomBarShadow(QWidget* bar);

    // The one look of a check box, for lists that paint their rows (a
    // QCheckBox gets it from the style sheet): kCheckBoxSize square, corners
    // radius 4, a 2-wide #111111 border while not ticked; ticked, filled
    // #4D54D1 with a white check. box is centred in rect.
    static constexpr int kCheckBoxSize = 18;
    static void paintCheckBox(QPainter* painter, const QRect& rect, bool checked);
};
