/*
 * Shows a folder tree of credentials as a flat list, with one live card widget over the opened
 * row. The model flattens the tree and stores a kind beside each row; the delegate measures and
 * paints from both, and the view turns mouse and keyboard input into signals. Folding and ticking
 * are merely requested by signal and take effect once the setters are called, while the opened id
 * is changed here directly. After a change of tree, folds or opened id, the view calls syncTile so
 * that the card matches the rows again.
 */
#include "gui/widgets/credential/CredentialList.h"

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/EmptyListElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"
#include "gui/app/Assets.h"
#include "gui/l10n/ExternalText.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/DisplayHelpers.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QColor kBarGrey{0xD9, 0xDB, 0xE3};
const QColor kCardGrey{0xF2, 0xF3, 0xF6};
const QColor kLightText{0x9A, 0x9D, 0xAB};
const QColor kAccentTint{0xE6, 0xEC, 0xFF};
// Used by the painting and by nameLayout, which adds it up to find where the name starts, so both
// move together when it changes.
constexpr int kIconSize = 24;
// Space around the grey card of a collapsed credential. The literal 4 and 8 in openWidgetRect give
// the opened card the same margins.
constexpr int kCardMargin = 4;

// Owner and Editor count as able to edit; a level of any other kind leaves rowControlFor to its
// stricter branches.
bool levelMayEdit(AccessLevel level) {
    return level.kind() == AccessLevel::Kind::Owner || level.kind() == AccessLevel::Kind::Editor;
}

// The part of an id before its first slash: "v1/abc" gives "v1". An id without a slash comes back
// whole, which is why accessLevelOf sorts those out first.
QString sharedVaultPrefix(const QString& id) { return id.section(QLatin1Char('/'), 0, 0); }

// For pixmaps put into labels, where no painter tells the ratio. Falls back to 1.0 when there is
// no application object.
qreal applicationPixelRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

// The pixel ratio of what a painter draws on (an image, a view's viewport).
qreal pixelRatioOf(const QPainter* painter) {
    // Taking the ratio from the device keeps icons sharp on the screen really drawn to, which may
    // differ from the application-wide value when several screens are attached.
    return painter->device() ? painter->device()->devicePixelRatioF() : applicationPixelRatio();
}

}  // namespace

// Finds the kind by trying the concrete classes in turn. The model stores the result per row, so
// that painting, measuring and key handling need not repeat the casts.
CredentialRowKind credentialRowKind(const CredentialElementState& element) {
    if (dynamic_cast<const FolderForDisplay*>(&element)) return CredentialRowKind::folder;
    if (dynamic_cast<const InternetAccountState*>(&element) || dynamic_cast<const SecureCodeState*>(&element) ||
        dynamic_cast<const ConnectorAccountState*>(&element))
        return CredentialRowKind::credential;
    if (dynamic_cast<const EmptyListElementState*>(&element)) return CredentialRowKind::emptyFolder;
    return CredentialRowKind::unknown;
}

// Decides what stands at the right end of a row. An id with a slash counts as shared. For example,
// a credential "v1/abc" with a level that may not edit gets no control, yet the same row gets
// sharedCredentialMenu when it is a one-element shared vault.
RowControl rowControlFor(CredentialRowKind kind, const QString& id, bool isSharedVault, bool isOneElementSharedVault,
                         AccessLevel level, bool selectionMode) {
    const bool shared = id.contains(QLatin1Char('/'));
    switch (kind) {
    case CredentialRowKind::folder:
        // The top folder of a shared vault keeps its menu at every access level; a folder inside
        // one needs Owner or Editor. Selection mode makes no difference to folders.
        if (!shared || isSharedVault || levelMayEdit(level))
            return isSharedVault ? RowControl::sharedFolderMenu : RowControl::folderMenu;
        return RowControl::none;
    case CredentialRowKind::credential:
        // Selection mode is tested first, so that a credential shows a check box or nothing and
        // its menu is out of reach while items are being ticked.
        if (selectionMode)
            return levelMayEdit(level) || isOneElementSharedVault ? RowControl::checkBox : RowControl::none;
        // Has to come before the level test, or somebody without edit rights would lose the menu
        // of a one-element shared vault.
        if (isOneElementSharedVault) return RowControl::sharedCredentialMenu;
        if (!shared || levelMayEdit(level)) return RowControl::credentialMenu;
        return RowControl::none;
    case CredentialRowKind::emptyFolder:
    case CredentialRowKind::unknown: return RowControl::none;
    }
    // Reached just for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new kind is not handled.
    return RowControl::none;
}

// ---------------------------------------------------------------------------

CredentialListModel::CredentialListModel(QObject* parent) : QAbstractListModel(parent) {}

int CredentialListModel::rowCount(const QModelIndex& parent) const {
    // Qt asks for the children of a valid parent too. A flat list has to answer 0 there, or its
    // rows would seem to contain themselves.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// The delegate paints straight from the rows and does not call this. The text is for Qt's own use,
// such as screen readers and finding a row by typing.
QVariant CredentialListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& element = m_rows[size_t(index.row())].element;
    if (!element) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_kinds[size_t(index.row())] == CredentialRowKind::emptyFolder ? tr("No element")
                                                                                : externalDisplayText(element->name());
    default: return {};
    }
}

// The one place where rows are made from the tree. setTree and setFolded both use it, so the depth
// correction below holds for either way in.
std::vector<CredentialElementWithDepthAndFoldState> CredentialListModel::flatten() const {
    if (!m_tree) return {};
    std::vector<CredentialElementWithDepthAndFoldState> rows = m_tree->getFlatListOfFoldersAndItems(m_folded);
    // The "No element" row of an empty folder is drawn one level below the folder it follows.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].element && dynamic_cast<const EmptyListElementState*>(rows[i].element.get()))
            rows[i].depth = rows[i - 1].depth + 1;
    return rows;
}

// Brings m_kinds back in step with m_rows. The two are parallel, read with the same index
// throughout, so whatever changes the rows must change the kinds before views are told. A null
// element becomes unknown.
void CredentialListModel::rebuildKinds() {
    m_kinds.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto& element = m_rows[i].element;
        m_kinds[i] = element ? credentialRowKind(*element) : CredentialRowKind::unknown;
        if (m_kinds[i] == CredentialRowKind::unknown && element) reportUnknownKind(*element);
    }
}

// An unknown element still gets a row, of the height of an empty one and with nothing painted, so
// this report is the sign that a class is missing from credentialRowKind.
void CredentialListModel::reportUnknownKind(const CredentialElementState& element) {
    // Static, hence shared by all models: one report per program run, however many rows or
    // rebuilds meet an unknown element.
    static bool reported = false;
    if (reported) return;
    reported = true;
    // Thrown and caught at once because reportException takes an exception_ptr, which
    // std::current_exception supplies inside a handler.
    try {
        throw NotImplementedError(("No row for element " + element.toString()).toStdString());
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("CredentialListFolded"));
    }
}

// Replaces everything through a model reset, which makes views drop their current index and saved
// positions; CredentialListView::setTree puts these back by id. The opened id and the ticks are
// left alone, so a credential that is also in the new tree stays open.
void CredentialListModel::setTree(FolderTreePtr tree, QSet<QString> folded) {
    beginResetModel();
    m_tree = std::move(tree);
    m_folded = std::move(folded);
    // Access levels may differ with the new tree, so they are asked for again on demand. setFolded
    // keeps the cache, as the tree stays the same.
    m_levels.clear();
    m_rows = flatten();
    rebuildKinds();
    endResetModel();
}

// Compares the old and new rows and announces just the stretch that differs, so the view keeps its
// current row and scroll position without a reset. Rows and kinds are updated together between
// each begin and end call, because views may read the model as soon as the end call is made.
void CredentialListModel::setFolded(QSet<QString> folded) {
    m_folded = std::move(folded);
    std::vector<CredentialElementWithDepthAndFoldState> next = flatten();
    const size_t oldSize = m_rows.size();
    const size_t newSize = next.size();
    // Rows equal at the start. Example: the old rows are A, B, C and unfolding A gives A, x, y, B,
    // C. A differs in its fold state, so the prefix is 0 and the suffix is 2 (B and C). A is then
    // replaced in place, the prefix becomes 1, nothing is removed, and rows 1 to 2 are inserted.
    size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && m_rows[prefix] == next[prefix]) ++prefix;
    size_t suffix = 0;
    // The search stops at what the prefix left over. Otherwise a row could count in both runs when
    // neighbouring rows are equal, and the ranges below would come out negative.
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           m_rows[oldSize - 1 - suffix] == next[newSize - 1 - suffix])
        ++suffix;
    // The switched folder's own row changes in place.
    if (prefix < oldSize - suffix && prefix < newSize - suffix && m_rows[prefix].element && next[prefix].element &&
        m_rows[prefix].element->id() == next[prefix].element->id() &&
        m_kinds[prefix] == credentialRowKind(*next[prefix].element)) {
        // The kind was compared above, so m_kinds needs no change here. Replacing the row instead
        // of removing and inserting it keeps the current index on a folder that was just switched.
        m_rows[prefix] = next[prefix];
        emit dataChanged(index(int(prefix)), index(int(prefix)));
        ++prefix;
    }
    // What is left of the old rows between prefix and suffix. The end is exclusive here but
    // inclusive in beginRemoveRows, hence the minus 1.
    if (prefix < oldSize - suffix) {
        beginRemoveRows({}, int(prefix), int(oldSize - suffix - 1));
        m_rows.erase(m_rows.begin() + long(prefix), m_rows.begin() + long(oldSize - suffix));
        m_kinds.erase(m_kinds.begin() + long(prefix), m_kinds.begin() + long(oldSize - suffix));
        endRemoveRows();
    }
    if (prefix < newSize - suffix) {
        beginInsertRows({}, int(prefix), int(newSize - suffix - 1));
        // The rows are moved out of next, which must not be read for them afterwards; the kinds
        // below are therefore taken from m_rows.
        m_rows.insert(m_rows.begin() + long(prefix), std::make_move_iterator(next.begin() + long(prefix)),
                      std::make_move_iterator(next.begin() + long(newSize - suffix)));
        std::vector<CredentialRowKind> kinds;
        kinds.reserve(newSize - suffix - prefix);
        for (size_t i = prefix; i < newSize - suffix; ++i) {
            const auto& element = m_rows[i].element;
            kinds.push_back(element ? credentialRowKind(*element) : CredentialRowKind::unknown);
            if (kinds.back() == CredentialRowKind::unknown && element) reportUnknownKind(*element);
        }
        // Has to happen before endInsertRows: the view may ask for size hints from there on, and
        // these look up the kind by row.
        m_kinds.insert(m_kinds.begin() + long(prefix), kinds.begin(), kinds.end());
        endInsertRows();
    }
}

void CredentialListModel::setSelection(std::optional<QSet<QString>> selectedIds) {
    m_selection = std::move(selectedIds);
    // A change of selection can swap the control of any row, not just its tick, so the whole list
    // is announced. An empty list has no valid first or last index to send.
    if (!m_rows.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

// Finds the first row with that id, or -1. Rows of empty folders are skipped, so a position
// remembered on a "No element" row is not found again.
int CredentialListModel::rowOf(const QString& id) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].element && m_kinds[i] != CredentialRowKind::emptyFolder && m_rows[i].element->id() == id)
            return int(i);
    return -1;
}

// Ids without a slash are the user's own and count as Owner. For the rest the level is looked up
// once per prefix: after "v1/abc" has been asked for, "v1/def" is answered from the cache until
// setTree clears it.
AccessLevel CredentialListModel::accessLevelOf(const QString& id) const {
    if (!id.contains(QLatin1Char('/'))) return AccessLevel(AccessLevel::Kind::Owner);
    const QString prefix = sharedVaultPrefix(id);
    auto found = m_levels.find(prefix);
    if (found == m_levels.end()) found = m_levels.insert(prefix, useAccessLevel(id));
    return *found;
}

// Gathers the inputs of rowControlFor for one row. Painting, clicks, menus and the Space key all
// ask here, so what is drawn and what reacts cannot drift apart. The row must be in range.
RowControl CredentialListModel::controlAt(int row) const {
    const auto& element = m_rows[size_t(row)].element;
    if (!element) return RowControl::none;
    const auto* folder = dynamic_cast<const FolderForDisplay*>(element.get());
    return rowControlFor(m_kinds[size_t(row)], element->id(), folder && folder->isSharedVault(),
                         element->isOneElementSharedVault(), accessLevelOf(element->id()), selectionMode());
}

// Opens the credential with this id, or none when the id is empty. It touches just the model; the
// caller must run syncTile afterwards to create or remove the card.
void CredentialListModel::setExpandedId(const QString& id) {
    if (m_expandedId == id) return;
    const int before = m_expandedId.isEmpty() ? -1 : rowOf(m_expandedId);
    m_expandedId = id;
    // The height belonged to the previous card. The row starts at the collapsed height until the
    // new card has been measured.
    m_expandedHeight = kCredentialHeight;
    const int after = id.isEmpty() ? -1 : rowOf(id);
    // Sent after the id is stored, because the size hint asks isExpandedRow, which must already
    // see the new state. An id that is not in the list has row -1 and is left out.
    for (int row : {before, after})
        if (row >= 0) emit dataChanged(index(row), index(row), {Qt::SizeHintRole});
}

bool CredentialListModel::isExpandedRow(int row) const {
    // Also guards the line below: a null element has the kind unknown, so past this point
    // entry.element can be followed.
    if (m_kinds[size_t(row)] != CredentialRowKind::credential) return false;
    const auto& entry = m_rows[size_t(row)];
    // A forced row is open whatever the opened id says. The test for an empty id keeps "nothing is
    // open" from matching an element whose id is empty.
    return entry.isForcedUnfolded || (!m_expandedId.isEmpty() && entry.element->id() == m_expandedId);
}

void CredentialListModel::setExpandedHeight(int height) {
    if (m_expandedHeight == height) return;
    m_expandedHeight = height;
    // Walks all rows instead of looking up the opened id, since forced rows use the same height
    // and have to be laid out again too.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (isExpandedRow(int(i))) emit dataChanged(index(int(i)), index(int(i)), {Qt::SizeHintRole});
}

// ---------------------------------------------------------------------------

CredentialListDelegate::CredentialListDelegate(CredentialListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// The view needs just the height here. A width of 1 keeps the contents from growing wider than the
// viewport; the view itself stretches the rows of a top to bottom list.
QSize CredentialListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int row = index.row();
    switch (m_model->kindAt(row)) {
    case CredentialRowKind::folder: return {1, CredentialListModel::kFolderHeight};
    case CredentialRowKind::emptyFolder: return {1, CredentialListModel::kEmptyRowHeight};
    case CredentialRowKind::credential:
        return {1, m_model->isExpandedRow(row) ? m_model->expandedHeight() : CredentialListModel::kCredentialHeight};
    case CredentialRowKind::unknown: return {1, CredentialListModel::kEmptyRowHeight};
    }
    return {1, CredentialListModel::kEmptyRowHeight};
}

int CredentialListDelegate::contentLeft(int index) const { return int(m_model->rowAt(index).depth) * kDepthStep; }

// Used for painting the control and for testing clicks, so both agree on its place. A folder's
// area fills the row; other kinds leave the card margins out: a 48 pixel row gives 40 pixels,
// starting 4 below its top.
QRect CredentialListDelegate::controlRect(const QRect& row, int index) const {
    const int height = m_model->kindAt(index) == CredentialRowKind::folder ? row.height() : row.height() - 2 * kCardMargin;
    return QRect(row.right() - kMenuWidth - kCardMargin, row.top() + (row.height() - height) / 2, kMenuWidth, height);
}

// The name is elided once for both the painting and the shared mark's place.
CredentialListDelegate::NameLayout CredentialListDelegate::nameLayout(const QRect& row, int index) const {
    const auto& element = *m_model->rowAt(index).element;
    const QFontMetrics metrics(OstrelFont::bodySemiBold().font);
    // Repeats the order in which paintCredential draws: indent, strength column, 12 pixels, icon,
    // 8 pixels. A change there has to be made here as well, or the text leaves its place beside
    // the icon.
    const int nameLeft = row.left() + contentLeft(index) + kStrengthWidth + 12 + kIconSize + 8;
    // The 24 holds the 6 pixel gap and the 16 pixel shared mark that follow the name, so that even
    // an elided name leaves room for the mark.
    const int available = row.right() - kMenuWidth - 24 - nameLeft;
    NameLayout layout;
    layout.name = metrics.elidedText(externalDisplayText(element.name()), Qt::ElideRight, available);
    layout.nameRect = QRect(nameLeft, row.top() + kCardMargin, available, row.height() - 2 * kCardMargin);
    if (element.isShared())
        layout.sharedMark = QRect(nameLeft + metrics.horizontalAdvance(layout.name) + 6, row.center().y() - 8, 16, 16);
    return layout;
}

// Valid for a collapsed row, as an opened one has its mark inside the card; helpEvent checks that
// before asking. Without a mark the result is a null rectangle, which contains no point.
QRect CredentialListDelegate::sharedMarkRect(const QRect& row, int index) const {
    if (m_model->kindAt(index) != CredentialRowKind::credential) return {};
    if (!m_model->rowAt(index).element->isShared()) return {};
    return nameLayout(row, index).sharedMark;
}

// Paints the whole row itself and leaves out the base class, so no style background for hover or
// selection appears.
void CredentialListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (m_model->kindAt(row)) {
    case CredentialRowKind::folder: paintFolder(painter, option.rect, row); break;
    case CredentialRowKind::credential: paintCredential(painter, option.rect, row); break;
    case CredentialRowKind::emptyFolder: paintEmptyRow(painter, option.rect, row); break;
    case CredentialRowKind::unknown: break;
    }
    // Drawn after the row's content, so the card cannot cover the ring.
    if ((option.state & QStyle::State_HasFocus) && TessarynThemeData::focusRingsShown())
        TessarynThemeData::drawFocusRing(*painter, QRectF(option.rect));
    painter->restore();
}

// One bar per level above the row. At depth 2 they stand at 11 and at kDepthStep + 11 from the
// left edge.
void CredentialListDelegate::paintDepthBars(QPainter* painter, const QRect& rect, int64_t depth, int barHeight) const {
    const int top = rect.top() + (rect.height() - barHeight) / 2;
    for (int64_t level = 0; level < depth; ++level)
        painter->fillRect(QRect(rect.left() + int(level) * kDepthStep + 11, top, 2, barHeight), kBarGrey);
}

void CredentialListDelegate::paintControl(QPainter* painter, const QRect& rect, int row) const {
    const RowControl control = m_model->controlAt(row);
    if (control == RowControl::none) return;
    const QRect area = controlRect(rect, row);
    if (control == RowControl::checkBox) {
        // The element is not null here: controlAt gives none for a null element, and that case has
        // returned already.
        TessarynThemeData::paintCheckBox(painter, area, m_model->isSelected(m_model->rowAt(row).element->id()));
        return;
    }
    const QPixmap dots = Icons::pixmap(u"more_vert", TessarynColors::icon, kIconSize, pixelRatioOf(painter));
    painter->drawPixmap(area.center().x() - kIconSize / 2, area.center().y() - kIconSize / 2, dots);
}

// Needs just the folder and the look, not the model, so it can also paint a folder that is not a
// row of this list.
void paintFolderRow(QPainter* painter, const QRect& rect, const FolderForDisplay& folder, const FolderRowLook& look) {
    // Its own save and restore keep the opacity, font and pen away from the control that
    // paintFolder draws next with the same painter.
    painter->save();
    if (look.greyed) painter->setOpacity(0.38);
    const int top = rect.top();
    for (int64_t level = 0; level < look.depth; ++level)
        painter->fillRect(QRect(rect.left() + int(level) * CredentialListDelegate::kDepthStep + 11, top, 2, rect.height()),
                          kBarGrey);
    int x = rect.left() + int(look.depth) * CredentialListDelegate::kDepthStep + 4;
    const int mid = rect.center().y();
    const QPixmap chevron = Icons::pixmap(look.unfolded ? u"expand_more" : u"chevron_right", TessarynColors::icon, 20,
                                           pixelRatioOf(painter));
    painter->drawPixmap(x, mid - 10, chevron);
    x += 22;
    const QString asset = folder.isSharedVault() ? QStringLiteral("assets/icons/folder_shared.svg")
                                                 : QStringLiteral("assets/icons/folder.svg");
    painter->drawPixmap(x, mid - kIconSize / 2, SvgGenImage(asset).icon(kIconSize, TessarynColors::icon, pixelRatioOf(painter)));
    // Runs from 2 pixels under the icon to the row's last pixel. In a row 40 high at top 0, mid is
    // 19 and bottom 39: the bar starts at 33 and is 7 high, so it ends at 39.
    if (look.unfolded) painter->fillRect(QRect(x + kIconSize / 2 - 1, mid + kIconSize / 2 + 2, 2, rect.bottom() - mid - kIconSize / 2 - 1), kBarGrey);
    x += kIconSize + 8;
    const int right = rect.right() - CredentialListDelegate::kMenuWidth - 8;
    painter->setFont(OstrelFont::bodyMedium().font);
    const QFontMetrics nameMetrics = painter->fontMetrics();
    QString tail;
    if (folder.elementCount() > 0) tail = QStringLiteral(" • ") + QString::number(folder.elementCount());
    const QString cycle = folder.isCyclic() ? CredentialListDelegate::tr("Cyclic tree!") : QString();
    // The count and the cycle warning are measured before the name is elided, so a long name gives
    // way to them. With 200 pixels of room and a tail of 30, the name gets 170.
    const int cycleWidth = cycle.isEmpty() ? 0 : nameMetrics.horizontalAdvance(QStringLiteral(" • ⚠ ") + cycle);
    const int tailWidth = nameMetrics.horizontalAdvance(tail);
    const QString shownName = look.name ? *look.name : externalDisplayText(folder.name());
    const QString name = nameMetrics.elidedText(shownName, Qt::ElideRight, std::max(0, right - x - tailWidth - cycleWidth));
    painter->setPen(TessarynColors::onSurface);
    const QRect textRect(x, rect.top(), right - x, rect.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    x += nameMetrics.horizontalAdvance(name);
    if (!tail.isEmpty()) {
        painter->setPen(kLightText);
        // drawText clips to its rectangle, so the 2 spare pixels keep the last glyph whole if the
        // measured width is slightly short.
        painter->drawText(QRect(x, rect.top(), tailWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, tail);
        x += tailWidth;
    }
    if (!cycle.isEmpty()) {
        painter->setPen(TessarynColors::error);
        painter->drawText(QRect(x, rect.top(), cycleWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral(" • ⚠ ") + cycle);
    }
    if (look.trailingChevron) {
        // The same area that controlRect gives a folder row, so the arrow lines up with the menu
        // dots of other rows.
        const QRect area(rect.right() - CredentialListDelegate::kMenuWidth - kCardMargin, rect.top(),
                         CredentialListDelegate::kMenuWidth, rect.height());
        painter->drawPixmap(area.center().x() - kIconSize / 2, area.center().y() - kIconSize / 2,
                            Icons::pixmap(u"chevron_right", TessarynColors::icon, kIconSize, pixelRatioOf(painter)));
    }
    painter->restore();
}

void CredentialListDelegate::paintFolder(QPainter* painter, const QRect& rect, int row) const {
    const auto& entry = m_model->rowAt(row);
    // The cast holds because the row's kind is folder, which credentialRowKind gives after a
    // successful dynamic_cast to this class.
    const auto& folder = static_cast<const FolderForDisplay&>(*entry.element);
    FolderRowLook look;
    look.depth = entry.depth;
    look.unfolded = !entry.isFolded || entry.isForcedUnfolded;
    paintFolderRow(painter, rect, folder, look);
    paintControl(painter, rect, row);
}

// Paints a collapsed credential in full, but of an opened one just the strength icon, since the
// card widget covers the rest.
void CredentialListDelegate::paintCredential(QPainter* painter, const QRect& rect, int row) const {
    const auto& entry = m_model->rowAt(row);
    const auto& element = *entry.element;
    const bool expanded = m_model->isExpandedRow(row);
    if (!expanded) paintDepthBars(painter, rect, entry.depth, CredentialListModel::kCredentialHeight);
    // An opened row drops its indent and depth bars: openWidgetRect places the card right after
    // the strength column whatever the depth, and the icon has to stay in that column.
    int x = rect.left() + (expanded ? 0 : contentLeft(row));
    if (const auto* account = dynamic_cast<const InternetAccountState*>(&element);
        account && !account->password().isEmpty() && account->strength()) {
        const QPixmap shield = strengthIconForList(*account->strength(), pixelRatioOf(painter));
        // The size in layout units, not in pixels: a pixmap of 48 pixels at ratio 2 counts as 24.
        // Centring uses the collapsed height, so the icon stays at the top when the row grows.
        const QSizeF size = shield.deviceIndependentSize();
        painter->drawPixmap(QPointF(x + (kStrengthWidth - size.width()) / 2, rect.top() + (CredentialListModel::kCredentialHeight - size.height()) / 2), shield);
    }
    if (expanded) return;  // the card widget lies over the rest of the row
    x += kStrengthWidth;
    const QRect card(x, rect.top() + kCardMargin, rect.right() - x - kCardMargin, rect.height() - 2 * kCardMargin);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kCardGrey);
    painter->drawRoundedRect(card, 8, 8);
    const NameLayout layout = nameLayout(rect, row);
    painter->drawPixmap(card.left() + 12, card.center().y() - kIconSize / 2,
                        SvgGenImage(credentialElementIcon(element)).icon(kIconSize, TessarynColors::icon, pixelRatioOf(painter)));
    painter->setFont(OstrelFont::bodySemiBold().font);
    painter->setPen(TessarynColors::onSurface);
    painter->drawText(layout.nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, layout.name);
    if (!layout.sharedMark.isNull()) {
        painter->setOpacity(0.5);
        painter->drawPixmap(layout.sharedMark, Icons::pixmap(u"people", TessarynColors::icon, 16, pixelRatioOf(painter)));
        // The control is painted next with this painter and would otherwise come out half
        // transparent.
        painter->setOpacity(1.0);
    }
    paintControl(painter, rect, row);
}

void CredentialListDelegate::paintEmptyRow(QPainter* painter, const QRect& rect, int row) const {
    paintDepthBars(painter, rect, m_model->rowAt(row).depth, CredentialListModel::kEmptyRowHeight);
    painter->setFont(OstrelFont::hintItalic().font);
    painter->setPen(kLightText);
    const int x = rect.left() + contentLeft(row) + 8;
    painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      CredentialListModel::tr("No element"));
}

// Shows "Shared" over the mark of a collapsed credential. Elsewhere on a row it hides a tooltip
// that may still be showing, and returns true so that the base class does not look for one in the
// model.
bool CredentialListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (!index.isValid() || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const int row = index.row();
    if (m_model->kindAt(row) == CredentialRowKind::credential && !m_model->isExpandedRow(row) &&
        sharedMarkRect(option.rect, row).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), tr("Shared"), view);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// ---------------------------------------------------------------------------

CredentialTile::BodyProvider& CredentialTile::bodyProvider(Kind kind) {
    // One slot per tile kind, shared by all tiles and empty until someone assigns it. The kind's
    // value is the index, so the array has to grow with the enumeration.
    static BodyProvider providers[3];
    return providers[static_cast<int>(kind)];
}

// Builds the card: a header with icon, name, optional shared mark and menu button, over a body
// made by the provider of the element's kind. A tile that is not tappable belongs to a forced row
// and cannot be closed by a click.
CredentialTile::CredentialTile(CredentialElementStatePtr element, bool tappable, QWidget* parent)
    : QFrame(parent), m_element(std::move(element)), m_header(new QWidget(this)), m_tappable(tappable) {
    setObjectName(QStringLiteral("CredentialTile"));
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("#CredentialTile { background: %1; border-radius: 8px; }").arg(kAccentTint.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    m_header->setFixedHeight(48);
    m_header->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(m_header);
    icon->setPixmap(SvgGenImage(credentialElementIcon(*m_element)).icon(kIconSize, TessarynColors::icon, applicationPixelRatio()));
    row->addWidget(icon);
    auto* name = new QLabel(m_header);
    // Must be plain: a label guesses the format by default, and a name that looks like markup
    // would be rendered as such.
    name->setTextFormat(Qt::PlainText);
    name->setText(externalDisplayText(m_element->name()));
    name->setFont(OstrelFont::bodySemiBold().font);
    name->setMinimumWidth(0);
    // Ignoring the size hint lets the label shrink below its text, so a long name cannot make the
    // card wider than the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    if (m_element->isShared()) {
        auto* mark = new QLabel(m_header);
        mark->setPixmap(Icons::pixmap(u"people", TessarynColors::icon, 16, applicationPixelRatio()));
        auto* opacity = new QGraphicsOpacityEffect(mark);
        opacity->setOpacity(0.5);
        mark->setGraphicsEffect(opacity);
        mark->setToolTip(tr("Shared"));
        row->addWidget(mark);
    }
    auto* menu = new QToolButton(m_header);
    menu->setIcon(Icons::icon(QStringLiteral("more_vert"), TessarynColors::icon));
    menu->setAutoRaise(true);
    menu->setToolTip(tr("Menu"));
    menu->setAccessibleName(menu->toolTip());
    connect(menu, &QToolButton::clicked, this, [this, menu] { emit menuRequested(menu->mapToGlobal(menu->rect().bottomLeft())); });
    row->addWidget(menu);
    column->addWidget(m_header);
    QWidget* body = nullptr;
    // Whatever is neither an internet account nor a secure code counts as a connector account.
    // syncTile makes tiles for rows of the credential kind alone, so nothing else arrives.
    const Kind kind = dynamic_cast<const InternetAccountState*>(m_element.get()) ? Kind::internetAccount
                      : dynamic_cast<const SecureCodeState*>(m_element.get())   ? Kind::secureCode
                                                                                : Kind::connectorAccount;
    if (const BodyProvider& provider = bodyProvider(kind)) body = provider(m_element);
    // Stands in when no provider is set or the provider returns null, so the layout below has a
    // widget in either case.
    if (!body) body = new QWidget;
    body->setParent(this);
    column->addWidget(body);
    // Icon and name are filtered as well as the header, because a release over a child label is
    // delivered to that label first.
    m_header->installEventFilter(this);
    icon->installEventFilter(this);
    name->installEventFilter(this);
}

bool CredentialTile::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && m_tappable) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) emit tapped();
        // Ends the release here. Passed on from a label, it would reach the header's filter and
        // count as a second tap, which would undo the first.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

CredentialListView::CredentialListView(QWidget* parent)
    : OpenRowListView(parent), m_model(new CredentialListModel(this)), m_delegate(new CredentialListDelegate(m_model, this)) {
    setObjectName(QStringLiteral("CredentialListFolded"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Heights differ by kind, and the opened row grows with its card, so the view must ask for
    // each row's size.
    setUniformItemSizes(false);
    // Rows are laid out a batch at a time: a new tree of many rows paints its
    // first screen without waiting for the layout of the rest.
    setLayoutMode(QListView::Batched);
    setBatchSize(256);
    // Ticks live in the model's own set of ids. Qt's selection is switched off; the current index
    // still works and carries the keyboard position.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(tr("Credentials"));
}

CredentialListView::~CredentialListView() = default;

// Id of the row at the top edge, read just inside the viewport; empty when there is no row there.
QString CredentialListView::firstVisibleId() const {
    const QModelIndex first = indexAt(QPoint(1, 1));
    if (!first.isValid()) return {};
    return m_model->rowAt(first.row()).element->id();
}

// Keeps the reader's place over the model reset. The ids of the top row and the current row are
// noted first, because indexes do not survive the reset, and are looked up again in the new tree.
// A row that has gone is left out.
void CredentialListView::setTree(FolderTreePtr tree, QSet<QString> folded) {
    const QString first = firstVisibleId();
    const QString current = currentIndex().isValid() ? m_model->rowAt(currentIndex().row()).element->id() : QString();
    m_model->setTree(std::move(tree), std::move(folded));
    syncTile();
    if (!current.isEmpty()) {
        const int row = m_model->rowOf(current);
        // NoUpdate moves the current index without touching the selection.
        if (row >= 0) selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    }
    // Comes last, because making a row current can itself scroll the view to it.
    if (!first.isEmpty()) {
        const int row = m_model->rowOf(first);
        if (row >= 0) scrollTo(m_model->index(row), QAbstractItemView::PositionAtTop);
    }
}

// No position has to be restored here: the model announces inserted and removed rows, and Qt
// shifts the current index along with them.
void CredentialListView::setFolded(QSet<QString> folded) {
    m_model->setFolded(std::move(folded));
    syncTile();
}

void CredentialListView::tapRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const auto& entry = m_model->rowAt(row);
    // Forced rows stay open, so a tap on such a folder or credential does nothing.
    if (entry.isForcedUnfolded) return;
    switch (m_model->kindAt(row)) {
    // The folder is not switched here; new folds arrive through setFolded. A handler may call that
    // at once and replace the rows, so entry must not be read after the signal.
    case CredentialRowKind::folder: emit folderSwitchRequested(entry.element->id()); break;
    case CredentialRowKind::credential:
        // Tapping the open credential closes it, and tapping another one moves the card there, as
        // there is a single opened id.
        m_model->setExpandedId(m_model->expandedId() == entry.element->id() ? QString() : entry.element->id());
        syncTile();
        break;
    default: break;
    }
}

// Closes a credential opened by a tap. One that is forced open keeps its card, since syncTile
// looks for forced rows first.
void CredentialListView::releaseExpanded() {
    m_model->setExpandedId(QString());
    syncTile();
}

// Keeps the one card in step with the expanded row: made for it, destroyed
// as soon as no row is expanded or the row changed.
void CredentialListView::syncTile() {
    // The first forced credential wins over the tapped one. The opened id counts when no row is
    // forced, and an id missing from the list, say inside a folded folder, leaves no card.
    int expandedRow = -1;
    for (int row = 0; row < m_model->rowCount() && expandedRow < 0; ++row)
        if (m_model->rowAt(row).isForcedUnfolded && m_model->kindAt(row) == CredentialRowKind::credential) expandedRow = row;
    if (expandedRow < 0 && !m_model->expandedId().isEmpty()) {
        expandedRow = m_model->rowOf(m_model->expandedId());
        if (expandedRow >= 0 && m_model->kindAt(expandedRow) != CredentialRowKind::credential) expandedRow = -1;
    }
    const CredentialElementStatePtr element = expandedRow >= 0 ? m_model->rowAt(expandedRow).element : nullptr;
    // The factory holds element by reference, so it may run during this call but must not be
    // stored. The handlers connected inside capture just the view and ask for the open card when
    // they run, as it may have been replaced by then.
    syncOpenWidget(element, [this, &element, expandedRow] {
        const bool tappable = !m_model->rowAt(expandedRow).isForcedUnfolded;
        auto* tile = new CredentialTile(element, tappable, viewport());
        connect(tile, &CredentialTile::tapped, this, [this] {
            // Queued: the card is destroyed by the collapse, not from within its own event.
            QMetaObject::invokeMethod(this, [this] {
                // The card may have gone between the click and this queued call, hence the test.
                // The tap then finds its id already open and closes it.
                if (expandedTile()) tapRow(m_model->rowOf(expandedTile()->element()->id()));
            }, Qt::QueuedConnection);
        });
        connect(tile, &CredentialTile::menuRequested, this, [this](QPoint position) {
            if (CredentialTile* open = expandedTile())
                emit menuRequested(open->element(), m_model->controlAt(m_model->rowOf(open->element()->id())), position);
        });
        return tile;
    });
}

int CredentialListView::openRow() const {
    return expandedTile() ? m_model->rowOf(expandedTile()->element()->id()) : -1;
}

// The viewport less the strength column on the left and a 4 pixel margin on the right;
// openWidgetRect starts the card right after that column.
int CredentialListView::openWidgetWidth() const {
    return viewport()->width() - CredentialListDelegate::kStrengthWidth - 4;
}

// Never lets the row get lower than a collapsed one. Returns whether the height changed; an
// unchanged height sends no signal, so measuring again does not cause a new layout.
bool CredentialListView::setOpenWidgetHeight(int measured) {
    const int height = std::max(CredentialListModel::kCredentialHeight, measured);
    if (height == m_model->expandedHeight()) return false;
    m_model->setExpandedHeight(height);
    return true;
}

// Over the row, right of the strength column.
QRect CredentialListView::openWidgetRect(const QRect& row, int width) const {
    return QRect(row.left() + CredentialListDelegate::kStrengthWidth, row.top() + 4, width, row.height() - 8);
}

// Shared way to a row's menu for clicks, right clicks and keys. A row without a control, or with a
// check box, opens nothing.
void CredentialListView::requestMenu(int row, QPoint globalPosition) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const RowControl control = m_model->controlAt(row);
    if (control == RowControl::none || control == RowControl::checkBox) return;
    emit menuRequested(m_model->rowAt(row).element, control, globalPosition);
}

// Handles a left release on a row completely, without the base class, so Qt's own clicked signal
// is not sent for it. The control is tested before the row, or a click on the dots would also open
// or fold the row.
void CredentialListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        OpenRowListView::mouseReleaseEvent(event);
        return;
    }
    const int row = index.row();
    // Set before acting, so that the keyboard carries on from the clicked row.
    setCurrentIndex(index);
    const QRect rect = visualRect(index);
    const RowControl control = m_model->controlAt(row);
    if (control != RowControl::none && m_delegate->controlRect(rect, row).contains(event->position().toPoint())) {
        if (control == RowControl::checkBox) {
            const auto& element = m_model->rowAt(row).element;
            // Just asks for the new state; the tick changes when setSelection is called on the
            // model.
            emit selectionToggled(element, !m_model->isSelected(element->id()));
        } else {
            // Under the ⋮, like every row menu: never over it.
            requestMenu(row, viewport()->mapToGlobal(m_delegate->controlRect(rect, row).bottomLeft()));
        }
        return;
    }
    tapRow(row);
}

void CredentialListView::contextMenuEvent(QContextMenuEvent* event) {
    // From the mouse the row under the pointer is meant, from the keyboard the current row, and
    // then the menu opens at that row's lower left corner.
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid()) return;
    requestMenu(index.row(), event->reason() == QContextMenuEvent::Mouse
                                 ? event->globalPos()
                                 : viewport()->mapToGlobal(visualRect(index).bottomLeft()));
}

CredentialListView::CopyShortcut& CredentialListView::copyShortcut() {
    // One function for all views, empty until assigned. It returns whether it handled the key.
    static CopyShortcut shortcut;
    return shortcut;
}

void CredentialListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row >= 0 && event->modifiers() == Qt::ControlModifier &&
        (event->key() == Qt::Key_C || event->key() == Qt::Key_B) && m_model->kindAt(row) == CredentialRowKind::credential) {
        const CopyKey key = event->key() == Qt::Key_C ? CopyKey::main : CopyKey::login;
        // When no function is set or it returns false, the key is not used up and goes on through
        // the tests below to the base class.
        if (const CopyShortcut& copy = copyShortcut(); copy && copy(m_model->rowAt(row).element, key)) {
            event->accept();
            return;
        }
    }
    // Enter on the number pad arrives with KeypadModifier and has to count as unmodified.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (row >= 0 && (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))) {
        requestMenu(row, viewport()->mapToGlobal(visualRect(current).bottomLeft()));
        return;
    }
    if (row >= 0 && plain) {
        const auto& entry = m_model->rowAt(row);
        const CredentialRowKind kind = m_model->kindAt(row);
        switch (event->key()) {
        case Qt::Key_Space:
            // Space ticks a row that has a check box and otherwise acts like Enter. Enter does not
            // tick, so a credential can still be opened in selection mode.
            if (m_model->controlAt(row) == RowControl::checkBox) {
                emit selectionToggled(entry.element, !m_model->isSelected(entry.element->id()));
                return;
            }
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter: tapRow(row); return;
        case Qt::Key_Right:
            // Opens a folded folder and never closes one. The key is used up on other rows too, so
            // the base class does not scroll or move for it.
            if (kind == CredentialRowKind::folder && entry.isFolded) tapRow(row);
            return;
        case Qt::Key_Left:
            if (kind == CredentialRowKind::folder && !entry.isFolded) {
                tapRow(row);
            } else if (entry.depth > 0) {
                // Looks upwards for the parent: the nearest folder one level less deep. From depth
                // 2 at row 7, past a folder of depth 2 at row 5, it stops at a folder of depth 1
                // at row 4. This works for "No element" rows too, as flatten puts them one below
                // their folder.
                for (int up = row - 1; up >= 0; --up) {
                    if (m_model->kindAt(up) == CredentialRowKind::folder && m_model->rowAt(up).depth == entry.depth - 1) {
                        setCurrentIndex(m_model->index(up));
                        break;
                    }
                }
            }
            return;
        default: break;
        }
    }
    // Keys not used above, such as Up, Down and Page Down, keep the behaviour of the base class.
    OpenRowListView::keyPressEvent(event);
}
