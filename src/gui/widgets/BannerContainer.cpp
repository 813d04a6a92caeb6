/*
 * Builds the warning strips and the emergency message, stacks them and tells the slot how far down
 * the screens start. A banner is never updated in place: BannerContainer::rebuild reads the
 * observed values, discards the old widgets and creates new ones, so a click on the emergency
 * banner goes to a story and a changed state comes back as a new banner. Heights flow from the
 * banners outwards: each answers heightForWidth, the container adds them up, and updateInset turns
 * the sum into the slot's inset. A change of banners or of width must therefore end in
 * updateInset.
 */
#include "gui/widgets/BannerContainer.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/BoundedExternalText.h"
#include "gui/app/App.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/EmergencyMessageBannerStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/TessarynToasts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kSocketOrange(0xDD, 0x6B, 0x20);
const QColor kEmergencyRed(0xE5, 0x3E, 0x3E);
const QColor kEmergencyText(0xEE, 0xEE, 0xEE);
constexpr int kScreensOverlap = 8;
constexpr int kLabelRowHeight = 40;
// A message is a few sentences; a longer one is cut rather than laid out whole.
constexpr qsizetype kMaxEmergencyTextLength = 5000;

// QColor::name() gives #rrggbb without alpha, so kEmergencyText yields "color: #eeeeee;
// background: transparent;". The transparent background lets the colour filled in by the banner's
// paintEvent show behind the label.
QString colourSheet(const QColor& colour) {
    return QStringLiteral("color: %1; background: transparent;").arg(colour.name());
}

// A warning banner's row: the white warning sign, then the white text; the text's label.
QLabel* addWarningRow(QWidget* banner, const QString& text, const QString& textName) {
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    auto* icon = new QLabel(banner);
    icon->setPixmap(Icons::pixmap(u"warning", Qt::white, 24, banner->devicePixelRatioF()));
    icon->setFixedSize(24, 24);
    // Top alignment keeps the sign beside the first line when the text wraps. With the margins,
    // the row is at least 8 + 24 + 8 = 40 high.
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, banner);
    label->setObjectName(textName);
    // Plain text shows a system reason containing < or & literally instead of reading it as
    // markup.
    label->setTextFormat(Qt::PlainText);
    // Wrapping also makes the row's layout height-for-width. Without it QWidget::heightForWidth
    // would return -1 and spoil the sum in BannerContainer::heightForWidth.
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodyNormal().font);
    label->setStyleSheet(colourSheet(Qt::white));
    layout->addWidget(label, 1);
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------

WarningBanner::WarningBanner(const QString& objectName, const QString& text, const QString& textName,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    m_text = addWarningRow(this, text, textName);
}

void WarningBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kSocketOrange);
}

SocketErrorBanner::SocketErrorBanner(QWidget* parent)
    : WarningBanner(QStringLiteral("socketErrorBanner"),
                    tr("Failed to setup socket server. Browser extension communication will not work. "
                       "Try to restart your computer."),
                    QStringLiteral("socketErrorText"), parent) {}

// The reason is inserted after the translation lookup, so the translated sentence can place %1
// where its grammar needs it.
StorageWriteBanner::StorageWriteBanner(const QString& reason, QWidget* parent)
    : WarningBanner(QStringLiteral("storageWriteBanner"),
                    tr("Changes cannot be saved on this device: %1. Free some disk space or make the data "
                       "folder writable again.")
                        .arg(reasonInSentence(reason)),
                    QStringLiteral("storageWriteText"), parent) {}

// ---------------------------------------------------------------------------

QString EmergencyMessageBanner::textOf(const EmergencyMessage& message, const QString& localeName) {
    // The language is the outer loop, so preference beats the order of message.texts: for locale
    // "fr" and entries de, en, the first pass finds nothing and the second returns en. Keys are
    // compared exactly, so "de" does not serve a locale named "de_DE".
    for (const QString& language : {localeName, QStringLiteral("en")}) {
        for (const auto& [key, text] : message.texts) {
            if (key == language) return text;
        }
    }
    return AppLocalizations::current().textOf(
        "EmergencyMessageBanner",
        QT_TRANSLATE_NOOP("EmergencyMessageBanner",
                          "The Tessaryn team is currently working on the resolution of an incident."));
}

// The state is fixed at construction. Expanded, the banner has the scrolling text above the label
// row; collapsed, a stretch takes that place and m_scroll, m_content, m_text and m_link stay null,
// so code using them must check m_expanded or the pointer first.
EmergencyMessageBanner::EmergencyMessageBanner(const EmergencyMessage& message, bool isExpanded, QWidget* parent)
    : QWidget(parent), m_expanded(isExpanded), m_url(message.link) {
    setObjectName(QStringLiteral("emergencyMessageBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (m_expanded) {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area must not paint a background of its own, or it would cover the red that
        // paintEvent fills in.
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        m_scroll->viewport()->setAutoFillBackground(false);
        // Created without a parent because setWidget takes ownership. The layout is filled before
        // that call, as QScrollArea requires for the content to be shown.
        m_content = new QWidget;
        m_content->setAutoFillBackground(false);
        auto* contentLayout = new QVBoxLayout(m_content);
        contentLayout->setContentsMargins(16, 16, 32, 8);
        contentLayout->setSpacing(4);
        m_text = new QLabel(boundedExternalText(textOf(message, AppLocalizations::current().localeName()),
                                                 kMaxEmergencyTextLength),
                            m_content);
        m_text->setObjectName(QStringLiteral("emergencyMessageText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_text->setFont(OstrelFont::hintMedium().font);
        m_text->setStyleSheet(colourSheet(kEmergencyText));
        contentLayout->addWidget(m_text);
        // Without a link no button is built, so linkButton() returns null and m_link stays unset.
        if (m_url) {
            auto* link = new QPushButton(tr("Click here for more information."), m_content);
            link->setObjectName(QStringLiteral("emergencyMessageLink"));
            link->setFont(OstrelFont::bodySemiBold().font);
            link->setCursor(Qt::PointingHandCursor);
            link->setFlat(true);
            link->setAutoDefault(true);  // Enter opens it as Space does
            // Both %1 markers are replaced by the single arg call, giving the text and the focus
            // outline the same colour.
            link->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                               "padding: 0; text-align: left; text-decoration: underline; min-height: 0; }"
                                               "QPushButton[focusRing=\"true\"] { outline: 1px solid %1; }")
                                    .arg(kEmergencyText.name()));
            connect(link, &QPushButton::clicked, this, &EmergencyMessageBanner::openLink);
            contentLayout->addWidget(link, 0, Qt::AlignLeft);
            m_link = link;
        }
        contentLayout->addStretch(1);
        m_scroll->setWidget(m_content);
        layout->addWidget(m_scroll, 1);
    } else {
        layout->addStretch(1);
    }

    // The row as a whole is a click target, not just the chevron, which is why its events are
    // filtered here. Its fixed height is the same constant that heightForWidth adds to the
    // content.
    m_labelRow = new QWidget(this);
    m_labelRow->setObjectName(QStringLiteral("emergencyMessageLabelRow"));
    m_labelRow->setFixedHeight(kLabelRowHeight);
    m_labelRow->setCursor(Qt::PointingHandCursor);
    m_labelRow->installEventFilter(this);
    auto* row = new QHBoxLayout(m_labelRow);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    row->addStretch(1);
    if (!m_expanded) {
        auto* label = new QLabel(tr("Urgent message"), m_labelRow);
        label->setObjectName(QStringLiteral("emergencyMessageUrgentLabel"));
        label->setFont(OstrelFont::hintMedium().font);
        label->setStyleSheet(colourSheet(kEmergencyText));
        row->addWidget(label);
    }
    m_chevron = new QToolButton(m_labelRow);
    m_chevron->setObjectName(QStringLiteral("emergencyMessageChevron"));
    m_chevron->setIcon(Icons::icon(m_expanded ? u"expand_less" : u"expand_more", Qt::white, 24));
    m_chevron->setIconSize(QSize(24, 24));
    m_chevron->setAutoRaise(true);
    m_chevron->setFocusPolicy(Qt::StrongFocus);
    m_chevron->setAccessibleName(m_expanded ? tr("Collapse the urgent message") : tr("Expand the urgent message"));
    m_chevron->setToolTip(m_chevron->accessibleName());
    // The transparent border reserves its pixel in advance, so the focus ring only changes a
    // colour and nothing shifts. The button takes 24 + 2 * (3 + 1) = 32 of the row's 40.
    m_chevron->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid transparent; "
                                            "border-radius: 4px; padding: 3px; }"
                                            "QToolButton[focusRing=\"true\"] { border-color: white; }"));
    connect(m_chevron, &QToolButton::clicked, this, &EmergencyMessageBanner::toggle);
    row->addWidget(m_chevron);
    layout->addWidget(m_labelRow);
}

// Content 90 high gives 90 + 40 = 130. Content 200 high would give 240 and is capped at 164, which
// leaves 124 for the text to scroll in. The collapsed return comes first because m_content is null
// then.
int EmergencyMessageBanner::heightForWidth(int width) const {
    if (!m_expanded) return kCollapsedHeight;
    const int content = m_content->layout()->totalHeightForWidth(width);
    return std::min(kExpandedMaxHeight, content + kLabelRowHeight);
}

// A widget not yet laid out has a small default width, at which the wrapped text would look far
// too tall; measuring at 600 or more avoids that.
QSize EmergencyMessageBanner::sizeHint() const {
    const int width = std::max(kMinimumWidth, this->width());
    return {width, heightForWidth(width)};
}

QSize EmergencyMessageBanner::minimumSizeHint() const {
    // At least 600 wide, or the window's width when it is narrower, so a
    // narrow window never clips the box.
    const QWidget* top = window();
    // A window 450 wide gives a minimum of 450, one 1000 wide gives 600. When the banner is itself
    // the window, its own width would be circular, so the constant is used.
    const int windowWidth = top && top != this ? top->width() : kMinimumWidth;
    // An expanded banner may shrink down to its label row, so the control for collapsing it keeps
    // its space while the text area gives way.
    return {std::min(kMinimumWidth, windowWidth), m_expanded ? kLabelRowHeight : kCollapsedHeight};
}

void EmergencyMessageBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kEmergencyRed);
}

// Acts on the release and only inside the row, so dragging off before letting go cancels the
// click. The chevron accepts its own mouse events, so pressing it toggles once, through clicked.
bool EmergencyMessageBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_labelRow && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_labelRow->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Leaves m_expanded alone, since the container builds a new banner from the changed state.
// Exceptions end here as a toast because they must not escape into Qt's event handling.
void EmergencyMessageBanner::toggle() {
    try {
        storyInterface<EmergencyMessageBannerStories>().toggleEmergencyMessageBanner();
    } catch (...) {
        showErrorToast(std::current_exception());
    }
}

void EmergencyMessageBanner::openLink() {
    if (!m_url) return;
    try {
        // The specific catch has to stay ahead of the general one, otherwise a refused link would
        // raise an error toast.
        serviceOpenUrl(*m_url);
    } catch (const UrlSchemeNotAllowedException&) {
        // Refused and logged by serviceOpenUrl: nothing opens.
    } catch (...) {
        showErrorToast(std::current_exception());
    }
}

// ---------------------------------------------------------------------------

BannerContainer::BannerContainer(BannerSlot& slot, ObservableValue<bool>& socketFailure,
                                 ObservableValue<EmergencyMessageBannerState>& state,
                                 ObservableValue<StorageWriteHealth>* storage)
    : m_slot(&slot), m_socketFailure(socketFailure), m_state(state), m_storage(storage) {
    setObjectName(QStringLiteral("bannerContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Builds the banners for the values as they stand now; the subscriptions below cover later
    // changes. Their callbacks ignore the value passed in, because rebuild reads all the sources
    // again. The observables are held by reference or pointer and must outlive their use here.
    rebuild();
    m_socketSubscription = m_socketFailure.subscribe([this](const bool&) { rebuild(); });
    m_stateSubscription = m_state.subscribe([this](const EmergencyMessageBannerState&) { rebuild(); });
    if (m_storage) m_storageSubscription = m_storage->subscribe([this](const StorageWriteHealth&) { rebuild(); });
}

BannerContainer* BannerContainer::install(BannerSlot& slot, ObservableValue<bool>& socketFailure,
                                          ObservableValue<EmergencyMessageBannerState>& state,
                                          ObservableValue<StorageWriteHealth>* storage) {
    auto* container = new BannerContainer(slot, socketFailure, state, storage);
    slot.setContent(container);
    // The constructor computed the inset before the container was the slot's content, so it is
    // applied once more now that it is in place.
    container->updateInset();
    return container;
}

// Replaces all banners even when one value changed, which keeps the stacking order fixed by the
// order of the blocks below.
void BannerContainer::rebuild() {
    // Must be read before the old banner is hidden, as hiding a widget takes its focus away.
    const bool hadFocus = m_emergencyBanner && m_emergencyBanner->chevron()->hasFocus();
    // The old banners go once the event at hand is over: a toggle comes from
    // the banner's own chevron or label row.
    for (QWidget* old : std::initializer_list<QWidget*>{m_socketBanner, m_storageBanner, m_emergencyBanner}) {
        if (!old) continue;
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The old widgets still exist until the event loop deletes them. Clearing the pointers now
    // keeps them out of hasBanner, heightForWidth and the next rebuild.
    m_socketBanner = nullptr;
    m_storageBanner = nullptr;
    m_emergencyBanner = nullptr;
    if (m_socketFailure.value()) {
        m_socketBanner = new SocketErrorBanner(this);
        layout()->addWidget(m_socketBanner);
        // A child added to a parent already on screen starts hidden; showing it at once lets the
        // layout count it without delay.
        m_socketBanner->show();
    }
    if (m_storage && m_storage->value().failure) {
        m_storageBanner = new StorageWriteBanner(*m_storage->value().failure, this);
        layout()->addWidget(m_storageBanner);
        m_storageBanner->show();
    }
    const EmergencyMessageBannerState& state = m_state.value();
    if (state.message) {
        m_emergencyBanner = new EmergencyMessageBanner(*state.message, state.isExpanded, this);
        layout()->addWidget(m_emergencyBanner);
        m_emergencyBanner->show();
        // The chevron pressed keeps the focus across the rebuild it causes.
        if (hadFocus) m_emergencyBanner->chevron()->setFocus();
    }
    // The inset comes last because it depends on the new set of banners.
    updateGeometry();
    if (m_slot) emit m_slot->geometryNeeded();
    updateInset();
}

int BannerContainer::heightForWidth(int width) const {
    // The banners' own heights for the width, stacked without spacing.
    int height = 0;
    if (m_socketBanner) height += m_socketBanner->heightForWidth(width);
    if (m_storageBanner) height += m_storageBanner->heightForWidth(width);
    if (m_emergencyBanner) height += m_emergencyBanner->heightForWidth(width);
    return height;
}

QSize BannerContainer::sizeHint() const { return {width(), heightForWidth(width())}; }

// A new width wraps the texts differently and so changes the banners' height, and with it the
// inset.
void BannerContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateInset();
}

void BannerContainer::updateInset() {
    // The QPointer turns null when the slot is destroyed, so a late notification or resize does no
    // harm.
    if (!m_slot) return;
    if (!hasBanner()) {
        m_slot->setScreensInset(0);
        return;
    }
    // The slot's parent is measured because the container may not have been resized to its final
    // width yet.
    const int width = m_slot->parentWidget() ? m_slot->parentWidget()->width() : this->width();
    // A lone collapsed emergency banner gives 48 - 8 = 40. With a 40-high socket banner above it
    // the sum is 88 and the inset 80.
    m_slot->setScreensInset(std::max(0, heightForWidth(width) - kScreensOverlap));
}
