#include "gui/pages/vault_list/WelcomeIlustration.h"

#include "gui/app/Assets.h"
#include "gui/app/Loader.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kMakerNameWidth = 93.38;
constexpr int kMakerNameHeight = 80;
const QColor kTint{0x2E, 0x38, 0x62, 0x1A};
// Three deviations, where the blur of a point has faded out.
const int kBlurMargin = static_cast<int>(std::ceil(3 * WelcomeIlustration::kBlurSigma));

// The panel: draws the frosted image its parent computed, rounded.
class FrostedPanel : public QWidget {
public:
    explicit FrostedPanel(WelcomeIlustration* owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(shape);
        if (!m_owner->frostedPanel().isNull()) painter.drawImage(rect(), m_owner->frostedPanel());
    }

private:
    WelcomeIlustration* m_owner;
};

// One horizontal box blur pass of width (odd) over every row, edges clamped.
void boxBlurRows(const QImage& source, QImage& target, int radius) {
    const int w = source.width();
    const int h = source.height();
    const int window = 2 * radius + 1;
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](QRgb pixel, int sign) {
            sums[0] += sign * qRed(pixel);
            sums[1] += sign * qGreen(pixel);
            sums[2] += sign * qBlue(pixel);
            sums[3] += sign * qAlpha(pixel);
        };
        for (int i = -radius; i <= radius; ++i) add(in[std::clamp(i, 0, w - 1)], 1);
        for (int x = 0; x < w; ++x) {
            out[x] = qRgba(sums[0] / window, sums[1] / window, sums[2] / window, sums[3] / window);
            add(in[std::clamp(x + radius + 1, 0, w - 1)], 1);
            add(in[std::clamp(x - radius, 0, w - 1)], -1);
        }
    }
}

QImage transposed(const QImage& image) {
    QImage result(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) reinterpret_cast<QRgb*>(result.scanLine(x))[y] = in[x];
    }
    return result;
}

}  // namespace

WelcomeIlustration::WelcomeIlustration(QWidget* parent)
    : QWidget(parent), m_picture(AssetGenImage(QStringLiteral("assets/welcome-illu.jpg")).image()),
      m_panel(new FrostedPanel(this)) {
    setMinimumHeight(kSmallestHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(0);
    auto* version = new Version(/*white=*/true);
    version->setAlignment(Qt::AlignHCenter);
    column->addWidget(version);
    column->addStretch(1);
    auto* logo = new QLabel;
    logo->setPixmap(SvgGenImage(QStringLiteral("assets/ostrel_it_solutions.svg"))
                        .svg(qRound(kMakerNameWidth), kMakerNameHeight, std::nullopt, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignHCenter);
    logo->setAccessibleName(QStringLiteral("Ostrel IT Solutions"));
    column->addWidget(logo);
}

QRect WelcomeIlustration::panelRect() const {
    // On the picture as shown: a tall window has white above it; a short one
    // has the panel centred in the height shown.
    const QRect shown = pictureRect() & rect();
    const int top = std::clamp((shown.height() - kPanelSize) / 2, 0, kPanelOffset);
    return {shown.x() + shown.width() - kPanelOffset - kPanelSize, shown.y() + top, kPanelSize, kPanelSize};
}

int WelcomeIlustration::wantedHeight(int width) {
    static const QSize natural = AssetGenImage(QStringLiteral("assets/welcome-illu.jpg")).image().size();
    if (natural.isEmpty() || width <= natural.width()) return kMinimumHeight;
    // The safe's bottom and the moon with its sky above it, at the picture's
    // scale (as pictureRect scales it; one more for its rounding).
    const double scale = std::round(double(natural.height()) * width / natural.width()) / natural.height();
    const int band = kSafe.y() + kSafe.height() - (kMoon.y() - kMoonSky);
    return std::max(kMinimumHeight, int(std::ceil(band * scale)) + 1);
}

QRect WelcomeIlustration::pictureRect() const {
    const QSize natural = m_picture.size();
    if (natural.isEmpty()) return {};
    // Scaled up to the widget's width, never down.
    const QSize size = width() > natural.width() ? QSize(width(), qRound(double(natural.height()) * width() / natural.width()))
                                                 : natural;
    int x = (width() - size.width()) / 2;
    // Off the panel (50 from the widget's right edge when the picture covers the width).
    const int panelLeft = width() - kPanelOffset - kPanelSize;
    const int safeRight = (kSafe.x() + kSafe.width()) * size.width() / natural.width();
    if (x + safeRight + kSafeGap > panelLeft) x = std::max(panelLeft - kSafeGap - safeRight, width() - size.width());
    // A widget lower than the picture shows a band of it: the safe whole,
    // and the moon whole with a little sky above it where the height lets
    // it (the snow under the safe and the sky above the moon go first), else
    // as much of the moon as the safe leaves; the picture always reaches the
    // widget's bottom (a taller widget has white above it).
    const double scale = double(size.height()) / natural.height();
    const int bottomAligned = height() - size.height();
    const int moonInSight = -int(std::floor((kMoon.y() - kMoonSky) * scale));
    const int safeInSight = height() - int(std::ceil((kSafe.y() + kSafe.height()) * scale));
    return {x, std::min(std::max(bottomAligned, moonInSight), safeInSight), size.width(), size.height()};
}

QRect WelcomeIlustration::drawn(const QRect& part) const {
    const QRect picture = pictureRect();
    if (m_picture.isNull()) return {};
    const double scale = double(picture.width()) / m_picture.width();
    return {picture.x() + qRound(part.x() * scale), picture.y() + qRound(part.y() * scale),
            qRound(part.width() * scale), qRound(part.height() * scale)};
}

QRect WelcomeIlustration::safeRect() const { return drawn(kSafe); }

QRect WelcomeIlustration::moonRect() const { return drawn(kMoon); }

int WelcomeIlustration::boxBlurWidth(double sigma) {
    // The width d of three successive box blurs approaching a Gaussian of sigma.
    return static_cast<int>(std::floor(sigma * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
}

QImage WelcomeIlustration::boxBlur3(const QImage& image, int boxWidth) {
    QImage current = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (boxWidth < 2 || current.isNull()) return current;
    // An odd width is centred; an even one alternates its offset, which three passes of one radius approximate.
    const int radius = boxWidth / 2;
    QImage scratch(current.size(), current.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(current, scratch, radius);
        std::swap(current, scratch);
    }
    current = transposed(current);
    scratch = QImage(current.size(), current.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(current, scratch, radius);
        std::swap(current, scratch);
    }
    return transposed(current);
}

void WelcomeIlustration::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_panel->setGeometry(panelRect());
    if (m_frostedFor != size()) computeFrost();
}

// The blur reaches about three deviations: a margin that wide of the
// window's colour around the picture lets the blur fade out exactly as over
// the window, and beyond it the blur is the window's colour itself.
namespace {
struct BlurredPicture {
    QImage image;
    QColor window;
    int computations = 0;
};
BlurredPicture& blurredPictureCache() {
    static BlurredPicture cache;
    return cache;
}
}  // namespace

int WelcomeIlustration::blurComputations() { return blurredPictureCache().computations; }

const QImage& WelcomeIlustration::blurredPicture(const QImage& picture, const QColor& window) {
    BlurredPicture& cache = blurredPictureCache();
    if (!cache.image.isNull() && cache.window == window) return cache.image;
    ++cache.computations;
    QImage canvas(picture.size() + QSize(2 * kBlurMargin, 2 * kBlurMargin), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(window);
    {
        QPainter painter(&canvas);
        painter.drawImage(kBlurMargin, kBlurMargin, picture);
    }
    cache.image = boxBlur3(canvas, boxBlurWidth(kBlurSigma));
    cache.window = window;
    return cache.image;
}

void WelcomeIlustration::computeFrost() {
    m_frostedFor = size();
    ++m_frostComputations;
    const QRect panel = panelRect();
    if (panel.width() <= 0 || panel.height() <= 0) {
        m_frosted = {};
        return;
    }
    const QColor window = palette().color(QPalette::Window);
    const QImage& blurred = blurredPicture(m_picture, window);
    m_frosted = QImage(panel.size(), QImage::Format_ARGB32_Premultiplied);
    m_frosted.fill(window);
    QPainter painter(&m_frosted);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect picture = pictureRect();
    if (picture.size() == m_picture.size()) {
        painter.drawImage(picture.topLeft() - QPoint(kBlurMargin, kBlurMargin) - panel.topLeft(), blurred);
    } else {
        // The picture is drawn scaled: so is its blur.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double scale = double(picture.width()) / m_picture.width();
        const QPointF origin = QPointF(picture.topLeft() - panel.topLeft()) - QPointF(kBlurMargin, kBlurMargin) * scale;
        painter.drawImage(QRectF(origin, QSizeF(blurred.size()) * scale), blurred);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(m_frosted.rect(), kTint);
    painter.end();
    m_panel->update();
}

void WelcomeIlustration::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect picture = pictureRect();
    if (picture.size() == m_picture.size()) {
        painter.drawImage(picture.topLeft(), m_picture);
        return;
    }
    if (m_scaled.size() != picture.size())
        m_scaled = m_picture.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(picture.topLeft(), m_scaled);
}
