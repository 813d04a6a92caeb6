#include "gui/pages/vault/VaultPageParts.h"

#include "gui/theme/Icons.h"
#include "gui/widgets/Buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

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

namespace {

constexpr int kColumnRoom = 128;

// The free room under the column counts only while the content overflows: a
// form that fits the area shows no scroll bar that would scroll blank room
// alone, and one that scrolls can still be scrolled 128 past its last field.
// The room is the content widget's bottom contents margin, set before the
// area works out its scroll bars (on a resize, on a new layout of the content).
class ScrollingColumnArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent* event) override {
        fitRoom();
        QScrollArea::resizeEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fitRoom();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void fitRoom() {
        QWidget* content = widget();
        QLayout* layout = content ? content->layout() : nullptr;
        if (!layout) return;
        // The height the content needs at the area's whole width, without the room
        // (the layout's totals count the content's margins); a vertical scroll bar
        // only narrows the width, so the content then needs as much or more.
        const QSize area = maximumViewportSize();
        const QSize minimum = layout->totalMinimumSize();
        int need = minimum.height();
        if (layout->hasHeightForWidth())
            need = std::max(need, layout->totalHeightForWidth(std::max(area.width(), minimum.width())));
        need -= content->contentsMargins().bottom();
        content->setContentsMargins(0, 0, 0, need > area.height() ? kColumnRoom : 0);
    }
};

}  // namespace

QScrollArea* makeScrollingColumn(QVBoxLayout** column) {
    auto* scroll = new ScrollingColumnArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    scroll->setWidget(content);
    *column = layout;
    return scroll;
}

QVBoxLayout* makeColumnPage(QWidget* screen, QWidget* appBar) {
    auto* page = new QVBoxLayout(screen);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(appBar);
    QVBoxLayout* column = nullptr;
    page->addWidget(makeScrollingColumn(&column), 1);
    return column;
}
