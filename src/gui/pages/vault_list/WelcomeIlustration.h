#pragma once

// The picture at the bottom of the vault list: 300 high or more where the
// window has room (more in a wide window, wantedHeight; down to 250 where it
// has not; the vault list hides it when its rows need the room), the bitmap
// "assets/welcome-illu.jpg" centred across and reaching the widget's bottom,
// and 50 from the top and right of the part of the picture shown (so that it
// stays on the picture however wide or tall the widget; centred in a height
// under 300) a 200-square frosted panel (radius 8): the picture beneath it
// blurred with a standard deviation of 15 (three box blurs) and tinted
// #2E3862 at alpha 0x1A, holding 40 inside its edges the white Version line
// at the top and the maker's name ("assets/ostrel_it_solutions.svg",
// 93.38 x 80) at the bottom.
//
// A widget wider than the picture scales it up to its whole width (no white
// band on its sides). A widget lower than the picture shows the safe whole
// and the moon whole where it can (cutting the snow under the safe and the
// sky above the moon), else as much of the moon as the safe leaves. In a
// narrow one, where the panel would cover the safe in the picture's middle,
// the picture moves left until the safe lies kSafeGap clear of the panel (as
// far as the picture still reaches the widget's right edge).
//
// The picture is blurred once for the program (again only for another
// window colour); each size of the widget then copies the panel's place out
// of that blur (scaled as the picture is) and tints it, when it is resized,
// and painting only draws.

#include <QImage>
#include <QRect>
#include <QWidget>

class WelcomeIlustration : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 300;
    static constexpr int kPanelSize = 200;
    static constexpr int kPanelOffset = 50;
    // The least height that still shows the panel whole, 50 from the picture's top.
    static constexpr int kSmallestHeight = kPanelOffset + kPanelSize;
    static constexpr int kPanelPadding = 40;
    static constexpr double kBlurSigma = 15.0;
    // The safe and its shadow, and the moon's disc, in the picture's own
    // pixels; the sky kept above the moon in a low widget.
    static constexpr QRect kSafe{384, 140, 192, 132};
    static constexpr QRect kMoon{757, 69, 54, 54};
    static constexpr int kMoonSky = 8;
    static constexpr int kSafeGap = 16;

    explicit WelcomeIlustration(QWidget* parent = nullptr);

    QRect panelRect() const;
    // Where the picture is drawn (scaled up in a widget wider than it; it may reach past every edge but the bottom).
    QRect pictureRect() const;
    // The safe and the moon as drawn.
    QRect safeRect() const;
    QRect moonRect() const;
    // The panel's background (blurred and tinted), panelRect()-sized.
    const QImage& frostedPanel() const { return m_frosted; }
    int frostComputations() const { return m_frostComputations; }
    // How many times the program blurred the picture.
    static int blurComputations();

    // The three box widths whose successive blurs approach a Gaussian of sigma.
    static int boxBlurWidth(double sigma);
    // image blurred by three box blurs of that width, horizontally then vertically (edges clamped).
    static QImage boxBlur3(const QImage& image, int boxWidth);

    QSize sizeHint() const override { return {kPanelSize + 2 * kPanelOffset, kMinimumHeight}; }
    // The height the picture asks for at that width: kMinimumHeight, or more
    // where the picture is scaled up so much that the safe and the moon would
    // not both show whole.
    static int wantedHeight(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A part of the picture (in its own pixels) as drawn.
    QRect drawn(const QRect& part) const;
    void computeFrost();
    // The picture on a margin of the window's colour, blurred; the picture's
    // top left corner lies at the margin's corner in it.
    static const QImage& blurredPicture(const QImage& picture, const QColor& window);

    QImage m_picture;
    QImage m_scaled;  // the picture at its size in a widget wider than it
    QImage m_frosted;
    QSize m_frostedFor;
    int m_frostComputations = 0;
    QWidget* m_panel;
};
