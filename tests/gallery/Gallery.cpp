/*
 * Collects the screen states that static initializers register and plays left clicks on widgets.
 */
#include "gallery/Gallery.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {
std::vector<GalleryState>& registry() {
    // Built on first call, so static initializers in other files can register in any order.
    static std::vector<GalleryState> value;
    return value;
}
}  // namespace

bool Gallery::add(GalleryState state) {
    registry().push_back(std::move(state));
    return true;
}

const std::vector<GalleryState>& Gallery::states() { return registry(); }

void galleryClick(QWidget* widget, QPoint point) {
    const QPointF local(point);
    const QPointF global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The held buttons are those after the event, so none remain.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}
