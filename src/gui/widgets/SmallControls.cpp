/*
 * Builds small controls whose look is settled in their constructors: a self-painted placeholder
 * button, coloured badges, a folder icon and a button with a menu. Both badge kinds only choose
 * text and colours and leave the styling to VaultKindLabel. The menu button is the one with
 * behaviour over time: it fills its menu once, and each press then goes through toggle().
 */
#include "gui/widgets/SmallControls.h"

#include "business_logic/business_to_ui_model/FolderState.h"
#include "gui/app/Assets.h"
#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/ActionMenu.h"

#include <QApplication>
#include <QPainter>

namespace {
const QColor kDisabledGrey{0xC0, 0xC3, 0xD0};
}

QRButtonPlaceholder::QRButtonPlaceholder(QWidget* parent) : TessarynButton("qrPlaceholder", nullptr, tr("Scan"), parent) {
    setAccessibleName(tr("Scan"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());  // the glyph above the text, whatever the style sheet's sizes
}

// The height adds up what paintEvent() draws: 36 for the glyph, 8 for the gap, the text line, and
// 12 above and below. A 16 px text line gives 84. The width is the text plus 32 but at least 96,
// so a text of 50 px gives 96 and one of 80 px gives 112. Change both methods together.
QSize QRButtonPlaceholder::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(std::max(96, metrics.horizontalAdvance(text()) + 32), 36 + 8 + metrics.height() + 24);
}

void QRButtonPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDisabledGrey);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    const QPixmap glyph =
        SvgGenImage(QStringLiteral("assets/icons/qr_code_scanner.svg")).svg(std::nullopt, 36, Qt::white, devicePixelRatioF());
    // The pixmap's width is in device pixels, while the painter works in logical ones: 72 pixels
    // at a ratio of 2 count as 36. Without the division the glyph would sit too far left on dense
    // screens.
    const qreal glyphWidth = glyph.width() / glyph.devicePixelRatio();
    const int top = 12;
    painter.drawPixmap(QPointF((width() - glyphWidth) / 2, top), glyph);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRect(0, top + 36 + 8, width(), fontMetrics().height()), Qt::AlignHCenter, text());
}

VaultKindLabel::VaultKindLabel(const QString& text, const QColor& background, const QColor& foreground, bool large,
                               QWidget* parent)
    : QLabel(text.toUpper(), parent), m_background(background), m_foreground(foreground) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(large ? OstrelFont::tag().font : OstrelFont::xsSemiBold().font);
    setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid rgba(46, 56, 98, 26); border-radius: 4px;"
                                 " padding: %3;")
                      .arg(background.name(), foreground.name(), large ? QStringLiteral("4px 8px") : QStringLiteral("1px 6px")));
    // Fixed in both directions, so a layout with spare room does not stretch the badge beyond its
    // text and padding.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only the large text is translated; the small one is the same in every language. The base class
// turns either into upper case, so the source text can keep its mixed case.
ProVaultLabel::ProVaultLabel(bool large, QWidget* parent)
    : VaultKindLabel(large ? tr("PRO vault") : QStringLiteral("PRO"), QColor(0xC6, 0xC5, 0xF9),
                     large ? QColor(0x40, 0x3E, 0xDD) : QColor(Qt::white), large, parent) {}

PersoVaultLabel::PersoVaultLabel(bool large, QWidget* parent)
    : VaultKindLabel(large ? tr("PERSONAL vault") : QStringLiteral("PERSO"), QColor(0xB2, 0xF5, 0xEA),
                     large ? QColor(0x1D, 0x40, 0x44) : QColor(0x11, 0x11, 0x11), large, parent) {}

// Only the answer of isSharedVault() is used and the folder is not kept, so a later change of the
// folder does not reach an existing icon.
FolderIcon::FolderIcon(const FolderState& folder, bool greyed, QWidget* parent)
    : FolderIcon(folder.isSharedVault(), greyed, parent) {}

FolderIcon::FolderIcon(bool sharedVault, bool greyed, QWidget* parent)
    : QLabel(parent),
      m_asset(sharedVault ? QStringLiteral("assets/icons/folder_shared.svg") : QStringLiteral("assets/icons/folder.svg")),
      m_color(greyed ? kDisabledGrey : QColor(0x32, 0x32, 0x32)) {
    // The application's ratio is the highest of all screens, so the pixmap, rendered once here,
    // has enough pixels on any of them.
    setPixmap(SvgGenImage(m_asset).svg(kWidth, std::nullopt, m_color, qApp->devicePixelRatio()));
    setFixedSize(kWidth, kWidth);
}

AddFieldButton::AddFieldButton(std::vector<AddFieldEntry> entries, QWidget* parent)
    : OutlinedTightColoredButton(nullptr, tr("Add a field"), parent), m_menu(new ActionMenu(this)) {
    // The entries came in by value, so each callback can be moved into its menu row rather than
    // copied.
    for (AddFieldEntry& entry : entries) {
        ActionMenu::Entry row;
        row.iconName = entry.iconName;
        row.picture = entry.picture;
        row.label = externalMnemonicSafeText(entry.label);
        row.onSelected = std::move(entry.onSelected);
        m_menu->addEntry(std::move(row));
    }
    setOnPressed([this] { toggle(); });
}

void AddFieldButton::toggle() {
    // The menu's visibility is the only open state; no separate flag has to be kept in step when
    // the menu closes by itself.
    if (m_menu->isVisible()) {
        m_menu->close();
        return;
    }
    // (0, height()) is the button's lower left corner, mapped to global coordinates for the popup.
    ActionMenu::popupInWindow(m_menu, mapToGlobal(QPoint(0, height())));
}
