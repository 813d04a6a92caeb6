#pragma once

// The set-up the lists of tiles share (the payment list, the device list, a
// shared vault's recipients): one delegate paints every row of the model, no
// item selection or editing, scrolled by the pixel, no horizontal scroll bar,
// no frame, and the page's background seen through the list.
//
// OpenRowListView: a list of painted rows with one real widget, the content
// of its one open row (the credential list's card, the payment list's body).

#include <QListView>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractItemDelegate;
class QAbstractItemModel;

void setUpTileList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate);

// The open row's widget is made for its item, kept while the open item stays
// the same (a new model keeps it), destroyed (never hidden) when the row
// closes or its item changes, so that what it showed is gone with it. It is
// a child of the viewport: a scroll moves it with its row; it is placed again
// when the rows' layout or the width changes, and when its own content asks
// for another height (a one-time code generated: its row grows to hold the
// whole code and countdown, never squeezing them). Each list says where its open
// row is, how wide the widget is, how high the row is for it and where in the
// row it lies.
class OpenRowListView : public QListView {
    Q_OBJECT
public:
    explicit OpenRowListView(QWidget* parent = nullptr);
    ~OpenRowListView() override;

protected:
    QWidget* openWidget() const { return m_widget; }
    // Keeps the widget in step with the open item (none: no open row): the
    // one shown is kept for the same item, otherwise destroyed and, for an
    // item, made by make() (which may give none).
    void syncOpenWidget(std::shared_ptr<const void> item, const std::function<QWidget*()>& make);
    void placeOpenWidget();

    // The open row, or -1.
    virtual int openRow() const = 0;
    // The widget's width in the viewport as it is.
    virtual int openWidgetWidth() const = 0;
    // Gives the open row its height for a widget measured this high; answers
    // whether the row's height changed.
    virtual bool setOpenWidgetHeight(int measured) = 0;
    // Where the widget lies in the open row's rectangle.
    virtual QRect openWidgetRect(const QRect& row, int width) const = 0;

    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    std::shared_ptr<const void> m_item;
    bool m_placing = false;
};
