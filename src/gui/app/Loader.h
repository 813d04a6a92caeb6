#pragma once

// Loader: the dual-ring spinner (two opposite quarter arcs turning once every
// 1.2 s), 50 wide with a line of 7, in a box 64 high. It turns only while it
// is visible (a hidden window stops it). It is the app's one spinner, in
// #4D54D1 on a page and white on the loader's dark card: a smaller one (a
// button's) is the same rings drawn by paintRings.
//
// Version: "Version " and the version cached at start, in bodyNormal, white on request.

#include <QColor>
#include <QLabel>
#include <QWidget>

class QPainter;
class QVariantAnimation;

class Loader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 50;
    static constexpr int kLineWidth = 7;
    static constexpr int kBoxHeight = 64;
    static constexpr int kTurnMs = 1200;

    explicit Loader(QColor color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kDiameter, kBoxHeight}; }
    bool isAnimating() const;
    qreal angle() const { return m_angle; }

    // The spinner's two arcs, turned by angle (degrees, clockwise), their
    // stroke of lineWidth inside square.
    static void paintRings(QPainter& painter, const QRectF& square, const QColor& color, qreal lineWidth, qreal angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_angle = 0;
    QVariantAnimation* m_animation;
};

// A page holding loader alone, in its middle (the loading state of a stack of pages).
QWidget* loaderPage(Loader* loader);

class Version : public QLabel {
    Q_OBJECT

public:
    explicit Version(bool white = false, QWidget* parent = nullptr);
};
