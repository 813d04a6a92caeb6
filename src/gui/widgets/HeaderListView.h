#pragma once

// A list view whose row 0 is a header row with a widget laid over it (the
// model/view lists that open with an intro, a search field or advice tiles).
// The widget, the caller's, becomes a child of the viewport; the row's height
// is the widget's height for the viewport's width, and the widget follows the
// row when the list is resized, laid out again or scrolled, or when the
// widget's own layout changes. While row 0 is not a header row (an empty
// model), the widget is hidden.
//
// A subclass gives its delegate headerHeight for row 0's size hint and
// forwards headerChanged to its model, which announces a new size hint for
// row 0.

#include <QListView>
#include <QPointer>

class HeaderListView : public QListView {
    Q_OBJECT
public:
    // header: may be null (a list without one).
    explicit HeaderListView(QWidget* header, QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    // The header row's height at that width, 0 without a header widget.
    int headerHeight(int width) const;
    // A blank band of that height under the last row, so that a button
    // floating over the list's bottom (FloatingActionButton::kRoom) never
    // hides the last row or its menu button: the rows scroll that much
    // further up. The band is part of the scrolled content, drawn by nothing
    // (the page shows through, the scroll bar runs down to the list's bottom).
    void setBottomRoom(int height);

    void setModel(QAbstractItemModel* model) override;

protected:
    // Whether row 0 is a header row now; by default whenever the model has a row.
    virtual bool hasHeaderRow() const;
    // The model must announce a new size hint for row 0.
    virtual void headerChanged() = 0;

    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeHeader();

    QPointer<QWidget> m_header;
    int m_headerWidth = -1;
    int m_bottomRoom = 0;
    QMetaObject::Connection m_modelReset;
};
