#include "gui/widgets/ActionMenu.h"

#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWidgetAction>

namespace {

const char* const kActionMenuDestructiveKey = "tessarynDestructive";
const char* const kActionMenuHeadingKey = "tessarynHeading";
const char* const kActionMenuLabelKey = "tessarynLabel";
const QColor kActionMenuHeadingGrey{0x6B, 0x6B, 0x6B};

// One row: draws its own highlight while its action is the menu's active one.
class ActionMenuRow : public QWidget {
public:
    ActionMenuRow(QMenu* menu, QAction* action, const QString& iconName, const QString& label, const QColor& color,
              const QFont& font, int maxWidth)
        : m_menu(menu), m_action(action) {
        setFixedHeight(ActionMenu::kRowHeight);
        setMaximumWidth(maxWidth);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 24, 0);
        row->setSpacing(12);
        if (!iconName.isEmpty()) {
            auto* icon = new QLabel;
            icon->setPixmap(Icons::pixmap(iconName, color, 24, qApp ? qApp->devicePixelRatio() : 1.0));
            icon->setFixedSize(24, 24);
            row->addWidget(icon);
        }
        auto* text = new QLabel;
        text->setTextFormat(Qt::PlainText);
        text->setFont(font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, color);
        text->setPalette(palette);
        const int room = maxWidth - 16 - 24 - (iconName.isEmpty() ? 0 : 36);
        QString shown = label;
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        text->setText(QFontMetrics(font).elidedText(shown, Qt::ElideRight, room));
        if (!action->isEnabled()) text->setEnabled(false);
        row->addWidget(text, 1);
        QObject::connect(menu, &QMenu::hovered, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_action->isEnabled() || m_menu->activeAction() != m_action) return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(17, 17, 17, 20));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_action->isEnabled()) m_action->trigger();
    }

private:
    QMenu* m_menu;
    QAction* m_action;
};

}  // namespace

ActionMenu::ActionMenu(QWidget* parent) : QMenu(parent) {
    setMaximumWidth(m_maxWidth);
    connect(this, &QMenu::triggered, this, [this](QAction*) { close(); });
    connect(this, &QMenu::hovered, this, [this] { update(); });
}

QAction* ActionMenu::addEntry(Entry entry) {
    auto* action = new QWidgetAction(this);
    action->setText(entry.label);
    action->setEnabled(entry.enabled);
    action->setProperty(kActionMenuDestructiveKey, entry.destructive);
    action->setProperty(kActionMenuLabelKey, entry.label);
    const QColor color = entry.destructive ? TessarynColors::error
                                           : (entry.enabled ? TessarynColors::icon : QColor(0x32, 0x32, 0x32, 97));
    action->setDefaultWidget(
        new ActionMenuRow(this, action, entry.iconName, entry.label, color, OstrelFont::bodyNormal().font, m_maxWidth));
    if (entry.onSelected) {
        connect(action, &QAction::triggered, this, [this, onSelected = std::move(entry.onSelected)] {
            // Run once the menu has closed, so the callback may open a dialog.
            QMetaObject::invokeMethod(this, onSelected, Qt::QueuedConnection);
        });
    }
    addAction(action);
    return action;
}

QAction* ActionMenu::addHeading(const QString& text) {
    auto* action = new QWidgetAction(this);
    action->setText(text);
    action->setEnabled(false);
    action->setProperty(kActionMenuHeadingKey, true);
    action->setProperty(kActionMenuLabelKey, text);
    action->setDefaultWidget(
        new ActionMenuRow(this, action, QString(), text, kActionMenuHeadingGrey, OstrelFont::hintMedium().font, m_maxWidth));
    addAction(action);
    return action;
}

QAction* ActionMenu::addDivider() { return addSeparator(); }

void ActionMenu::setMaxWidth(int width) {
    m_maxWidth = width;
    setMaximumWidth(width);
}

QAction* ActionMenu::entryLabelled(const QString& label) const {
    for (QAction* action : actions()) {
        if (action->property(kActionMenuLabelKey).toString() == label) return action;
    }
    return nullptr;
}

bool ActionMenu::isDestructive(const QAction* action) { return action && action->property(kActionMenuDestructiveKey).toBool(); }

bool ActionMenu::isHeading(const QAction* action) { return action && action->property(kActionMenuHeadingKey).toBool(); }
