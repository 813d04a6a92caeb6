/*
 * Lets the user choose a folder, either on a modal page or through a read-only form field that
 * opens that page. The page copies the shared filtered folder list into a model that its delegate
 * draws; a change of that list rebuilds the rows, while typing in the footer just writes the
 * shared search text. A click or Enter starts a coroutine that asks for confirmation and then
 * finishes the route with the folder. showFolderPicker turns that result into a folder or null,
 * and the form field awaits it. Code resuming after an await in either widget must first check
 * that the widget still exists.
 */
#include "gui/widgets/credential/FolderPicker.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/services/CredentialSelectionStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/credential/CredentialList.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------

FolderPickerModel::FolderPickerModel(QObject* parent) : QAbstractListModel(parent) {}

// The list is flat: a valid parent has no children. Nesting is kept as a depth value in each row
// and affects only the drawing.
int FolderPickerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant FolderPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return displayNameAt(index.row());
    case kUsableRole: return m_rows[size_t(index.row())].usable;
    default: return {};
    }
}

// Derived from the same flag that pick() tests, so mouse, keyboard and pick() agree on which rows
// can be chosen.
Qt::ItemFlags FolderPickerModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    // A greyed row takes neither the cursor nor a click.
    return m_rows[size_t(index.row())].usable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Replaces all rows within one model reset. A reset makes the view drop its current index, so a
// caller that wants to keep the cursor must note the folder's identifier first, as refresh() does.
// A null list leaves the model empty.
void FolderPickerModel::setRows(const FolderRowList& rows, QSet<QString> unusable) {
    beginResetModel();
    m_rows.clear();
    if (rows) {
        m_rows.reserve(rows->size());
        for (const auto& row : *rows) {
            // Skipped elements take no row number, so a model row is not an index into the source
            // list: for folder, credential, folder the second folder gets row 1, not 2.
            auto folder = std::dynamic_pointer_cast<const FolderForDisplay>(row.element);
            if (!folder) continue;
            // Must be worked out before the next line moves the pointer out of folder.
            const bool usable = !unusable.contains(folder->id());
            m_rows.push_back(Row{std::move(folder), row.depth, usable});
        }
    }
    endResetModel();
}

// Gives null for a row out of range, unlike depthAt and displayNameAt, which index directly and
// need a row from 0 to rowCount() - 1.
FolderForDisplayPtr FolderPickerModel::folderAt(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return m_rows[size_t(row)].folder;
}

int64_t FolderPickerModel::depthAt(int row) const { return m_rows[size_t(row)].depth; }

bool FolderPickerModel::isUsable(int row) const { return row >= 0 && row < rowCount() && m_rows[size_t(row)].usable; }

// Searches by identifier because a refresh can move a folder to another row; -1 means it is no
// longer listed.
int FolderPickerModel::rowOf(const QString& id) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].folder->id() == id) return int(i);
    return -1;
}

// The root is recognised by its identifier, whatever name it carries. The form field uses the same
// translation context, so both show the same words.
QString FolderPickerModel::displayNameAt(int row) const {
    const FolderForDisplay& folder = *m_rows[size_t(row)].folder;
    if (folder.id() == elementid::kRoot) return FolderPickerPage::tr("Root folder");
    return externalDisplayText(folder.name());
}

// ---------------------------------------------------------------------------

FolderPickerDelegate::FolderPickerDelegate(FolderPickerModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// The height is constant, which setUniformItemSizes(true) on the list relies on. The width of 1 is
// only a minimum, as the list stretches its rows to the viewport.
QSize FolderPickerDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {1, FolderPickerModel::kRowHeight};
}

// Paints from back to front: hover tint, row, focus ring. The null test stands before save(), so
// save and restore stay paired.
void FolderPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const FolderForDisplayPtr folder = m_model->folderAt(row);
    if (!folder) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver && m_model->isUsable(row))
        painter->fillRect(option.rect, QColor(0x11, 0x11, 0x11, 0x0A));
    FolderRowLook look;
    look.depth = m_model->depthAt(row);
    look.unfolded = true;
    look.trailingChevron = true;
    look.greyed = !m_model->isUsable(row);
    look.name = m_model->displayNameAt(row);
    paintFolderRow(painter, option.rect, *folder, look);
    if ((option.state & QStyle::State_HasFocus) && TessarynThemeData::focusRingsShown())
        TessarynThemeData::drawFocusRing(*painter, QRectF(option.rect));
    painter->restore();
}

// ---------------------------------------------------------------------------

FolderPickerPage::FolderPickerPage(std::vector<CredentialElementStatePtr> elements, QWidget* parent)
    : Route(QStringLiteral("_FolderList"), Kind::modal, parent), m_elements(std::move(elements)) {
    // A dialog over the whole window: the pages below stay hidden under it.
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget;
    bar->setProperty("appBar", true);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 16, 0);
    barRow->setSpacing(8);
    // Finishing without a value is the "no choice" answer, which showFolderPicker turns into null.
    m_close = new IconButton([this] { finish(); });
    m_close->setIconOnly(Icons::icon(u"close", QColor(0x36, 0x6C, 0xFC)), tr("Close"));
    m_close->setObjectName(QStringLiteral("closePicker"));
    barRow->addWidget(m_close);
    m_title = new QLabel(tr("Pick a folder"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("appBarTitle", true);
    barRow->addWidget(m_title, 1);
    page->addWidget(bar);

    m_model = new FolderPickerModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("folderPickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FolderPickerDelegate(m_model, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter sees key presses before the list view handles them, which lets eventFilter take
    // Enter.
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { fireAndForget(pick(index.row()), QStringLiteral("_FolderList.pick")); });
    page->addWidget(m_list, 1);

    SearchFooterOptions options;
    // The search text is shared state and may be left from an earlier opening, so the field and
    // its clear button start from the current value.
    options.searchText = folderSearchState().value();
    options.hint = tr("Search a folder");
    options.onSearch = [](const QString& text) { setFolderSearch(text); };
    options.onClear = [] { setFolderSearch(QString()); };
    options.showClear = !folderSearchState().value().isEmpty();
    m_footer = new SearchFooter(std::move(options));
    page->addWidget(m_footer);

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_footer->field()->setFocus(Qt::ShortcutFocusReason); });

    // The callbacks use m_list, m_model and m_footer, so subscribing comes after these are
    // created. The refresh() below fills the rows for the first showing without relying on a
    // subscription to report the current value.
    m_subscriptions.push_back(flatFilteredFolderListState().subscribe([this](const FolderRowList&) { refresh(); }));
    m_subscriptions.push_back(
        folderSearchState().subscribe([this](const QString& text) { m_footer->setShowClear(!text.isEmpty()); }));
    refresh();
    setFocusProxy(m_list);
}

FolderPickerPage::~FolderPickerPage() = default;

// Rebuilds the rows and puts the cursor back on the same folder. Say the cursor is on row 5 and a
// search moves that folder to row 1: its identifier is saved, setRows resets the view, rowOf gives
// 1 and row 1 becomes current. If the folder was filtered out, rowOf gives -1 and no row is made
// current.
void FolderPickerPage::refresh() {
    const QString current = m_list->currentIndex().isValid() ? m_model->folderAt(m_list->currentIndex().row())->id() : QString();
    const QSet<QString> unusable = storyInterface<CredentialSelectionStories>().unusableFoldersForPicker(m_elements);
    m_model->setRows(flatFilteredFolderListState().value(), unusable);
    const int row = current.isEmpty() ? -1 : m_model->rowOf(current);
    if (row >= 0) m_list->setCurrentIndex(m_model->index(row));
}

// Runs for both a click and Enter. The folder and its name are read before the await, because the
// list may be refreshed while the question is open and the row number could then mean another
// folder.
QCoro::Task<> FolderPickerPage::pick(int row) {
    if (!m_model->isUsable(row)) co_return;
    const FolderForDisplayPtr folder = m_model->folderAt(row);
    Navigator* navigator = this->navigator();
    if (!folder || !navigator) co_return;
    QPointer<FolderPickerPage> self(this);
    QCoro::Task<bool> confirmation = showConfirmationDialog(
        *navigator, AppDialog::tr("Cancel"), tr("Pick folder \"%1\"?").arg(m_model->displayNameAt(row)), AppDialog::tr("OK"));
    const bool confirmed = co_await std::move(confirmation);
    // The page may have gone while the question was asked (a lock, a pop).
    if (!confirmed || !self || !self->navigator()) co_return;
    self->finish(folder);
}

bool FolderPickerPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Without a current row, Enter goes on to the base class like other keys.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            fireAndForget(pick(m_list->currentIndex().row()), QStringLiteral("_FolderList.pick"));
            return true;
        }
    }
    return Route::eventFilter(watched, event);
}

// The coroutine holds navigator as a reference, not a copy, and uses it only before the await.
QCoro::Task<FolderForDisplayPtr> showFolderPicker(Navigator& navigator, std::vector<CredentialElementStatePtr> elements) {
    auto* page = new FolderPickerPage(std::move(elements));
    QCoro::Task<std::optional<FolderForDisplayPtr>> pushed = navigator.pushFor<FolderForDisplayPtr>(page);
    const std::optional<FolderForDisplayPtr> answer = co_await std::move(pushed);
    co_return answer ? *answer : nullptr;
}

// ---------------------------------------------------------------------------

FolderPickerFormField::FolderPickerFormField(std::function<void(QString)> onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(tr("Create in folder"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(OstrelFont::hintRegular().font);
    column->addWidget(m_label);
    m_line = new QLineEdit;
    m_line->setObjectName(QStringLiteral("folderPickerField"));
    m_line->setReadOnly(true);
    m_line->setAccessibleName(m_label->text());
    m_line->setCursor(Qt::PointingHandCursor);
    m_line->installEventFilter(this);
    // Keeps the text clear of the folder icon, which m_iconSlot places inside the line edit rather
    // than beside it.
    m_line->setTextMargins(FolderIcon::kWidth, 0, 0, 0);
    m_iconSlot = new QHBoxLayout(m_line);
    m_iconSlot->setContentsMargins(10, 0, 0, 0);
    m_iconSlot->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setBuddy(m_line);
    column->addWidget(m_line);

    const FolderRowList& rows = flatFolderListState().value();
    // Goes through display() alone, so m_onChanged is not called for the initial folder. If the
    // first element is not a folder, the cast gives null and the field stays blank.
    if (rows && !rows->empty()) display(std::dynamic_pointer_cast<const FolderForDisplay>(rows->front().element));
    // The forms' last field, pressed right before their Save: a toast never covers it.
    TessarynToasts::keepClear(this);
}

void FolderPickerFormField::display(const FolderForDisplayPtr& folder) {
    if (!folder) return;
    m_chosen = folder;
    m_line->setText(folder->id() == elementid::kRoot ? FolderPickerPage::tr("Root folder") : externalDisplayText(folder->name()));
    // setText leaves the cursor at the end, which would scroll a long name to its last part;
    // position 0 shows its beginning.
    m_line->setCursorPosition(0);
    // Deleting a widget also takes it out of its layout, so the slot holds one icon at a time. On
    // the first call m_icon is null and delete does nothing.
    delete m_icon;
    m_icon = new FolderIcon(*folder);
    // Clicks on the icon fall through to the line edit, where eventFilter turns them into open().
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_iconSlot->addWidget(m_icon);
}

// m_opening stops a second picker from being pushed while one is awaited. It is set after the
// navigator check, so that early return cannot leave it set, and it is cleared whether or not a
// folder was chosen. The field may be destroyed during the wait, hence the test of self before a
// member is touched.
QCoro::Task<> FolderPickerFormField::open() {
    if (m_opening) co_return;
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator) co_return;
    m_opening = true;
    m_line->clearFocus();
    QPointer<FolderPickerFormField> self(this);
    QCoro::Task<FolderForDisplayPtr> picker = showFolderPicker(*navigator);
    const FolderForDisplayPtr folder = co_await std::move(picker);
    if (!self) co_return;
    m_opening = false;
    // Closed without a choice: the previous choice stays.
    if (!folder) co_return;
    display(folder);
    // Called after display(), so a callback that reads chosen() gets the new folder. Picking the
    // same folder again is reported too.
    if (m_onChanged) m_onChanged(folder->id());
}

// Makes the read-only line act like a button. The events that open the picker stop here; others,
// such as Tab, go on to the line edit.
bool FolderPickerFormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_line) {
        if (event->type() == QEvent::MouseButtonRelease) {
            fireAndForget(open(), QStringLiteral("FolderPickerFormField.open"));
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                fireAndForget(open(), QStringLiteral("FolderPickerFormField.open"));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

namespace {

// The field as the screen factory gives it: a bare route around it.
class FolderPickerFormFieldHost : public Route {
public:
    explicit FolderPickerFormFieldHost(std::function<void(QString)> onChanged)
        : Route(QStringLiteral("FolderPickerFormField"), Kind::page) {
        setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_field = new FolderPickerFormField(std::move(onChanged));
        layout->addWidget(m_field);
        // Focus given to the route lands on the line edit, where the key filter is installed.
        setFocusProxy(m_field->lineEdit());
    }

private:
    FolderPickerFormField* m_field;
};

}  // namespace

void registerFolderPickerScreens() {
    ScreenFactory::registerScreen(QStringLiteral("showFolderPicker"), [](const ScreenArguments& arguments) -> Route* {
        // Without this argument the page opens with an empty element list, as it does when the
        // form field opens it.
        const auto* elements = arguments.get<std::vector<CredentialElementStatePtr>>(QStringLiteral("elements"));
        return new FolderPickerPage(elements ? *elements : std::vector<CredentialElementStatePtr>{});
    });
    ScreenFactory::registerScreen(QStringLiteral("FolderPickerFormField"), [](const ScreenArguments& arguments) -> Route* {
        // A missing callback becomes an empty function, which open() tests before calling.
        const auto* onChanged = arguments.get<std::function<void(QString)>>(QStringLiteral("onChanged"));
        return new FolderPickerFormFieldHost(onChanged ? *onChanged : std::function<void(QString)>());
    });
}
