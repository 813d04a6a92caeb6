#include "gui/pages/vault/VaultPageParts.h"

#include "gui/theme/Icons.h"
#include "gui/widgets/Buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QWidget* makePageAppBar(QWidget* titleWidget, std::function<void()> onBack) {
    auto* bar = new QWidget;
    bar->setProperty("appBar", true);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    if (onBack) {
        auto* back = new IconButton(std::move(onBack));
        back->setIconOnly(Icons::icon(u"arrow_back", QColor(0x36, 0x6C, 0xFC)), QObject::tr("Back"));
        row->addWidget(back);
    }
    row->addWidget(titleWidget, 1);
    return bar;
}

QWidget* makePageAppBar(const QString& title, std::function<void()> onBack, QLabel** titleLabel) {
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("appBarTitle", true);
    if (titleLabel) *titleLabel = label;
    return makePageAppBar(label, std::move(onBack));
}

QScrollArea* makeScrollingColumn(QVBoxLayout** column) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24 + 128);
    layout->setSpacing(0);
    scroll->setWidget(content);
    *column = layout;
    return scroll;
}
