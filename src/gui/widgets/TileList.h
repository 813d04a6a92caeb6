#pragma once

// The set-up the lists of tiles share (the payment list, the device list, a
// shared vault's recipients): one delegate paints every row of the model, no
// item selection or editing, scrolled by the pixel, no horizontal scroll bar,
// no frame, and the page's background seen through the list.

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;

void setUpTileList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate);
