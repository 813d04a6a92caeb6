/*
 * Builds the modal dialogs and the coroutines that open them. AppDialog stacks a title row, a
 * scrolling content area and an action row in the card; the concrete dialogs fill these in their
 * constructors and close through finish, with a value for an answer and without one for a cancel.
 * Each show function builds its dialog, pushes it on the navigator and suspends until it closes,
 * then returns the value or turns a missing one into false or an empty optional. Heights flow the
 * other way: the content reports what it needs at a width, the scroll area passes that on, and
 * fitCardContent caps it so that the title and actions keep their room.
 */
#include "gui/widgets/AppDialogs.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/services/ScreenFactory.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

// Plain text format matters here: QLabel guesses the format by default, so a message holding
// something like <b> would be drawn as markup. The label has no parent until a layout adopts it.
QLabel* messageLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodyNormal().font);
    return label;
}

// Plain text, centred, selectable with the mouse, broken anywhere when a
// word (a long link) is wider than the dialog; as high as its text.
class WrappingPlainText : public QTextEdit {
public:
    explicit WrappingPlainText(const QString& text) {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        // setReadOnly sets the interaction flags itself, so this narrower choice has to come after
        // it.
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // With both bars off nothing here can scroll, so the whole text shows only if the layout
        // grants the height heightForWidth asks for.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"));
        viewport()->setAutoFillBackground(false);
        setFont(OstrelFont::bodyNormal().font);
        document()->setDocumentMargin(0);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDefaultTextOption(option);
        setPlainText(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures on a clone, so that asking for a height at some trial width never re-wraps the
    // document on screen. The clone has no parent and is deleted here. The height is rounded up:
    // 33.2 gives 34, where 33 would cut into the last line.
    int heightForWidth(int width) const override {
        QTextDocument* layout = document()->clone();
        layout->setTextWidth(width);
        const int height = static_cast<int>(std::ceil(layout->size().height()));
        delete layout;
        return height;
    }
    // Before the first layout the widget's width means little, so the height is worked out for at
    // least 200.
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }
    // A minimum width of 0 lets a long link wrap instead of forcing the card to be as wide as the
    // link.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
};

}  // namespace

DialogScrollArea::DialogScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width, which is what makes its labels wrap; without this
    // it would keep its own width and be cut off, as there is no horizontal bar.
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(false);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

QSize DialogScrollArea::sizeHint() const { return widget() ? widget()->sizeHint() : QSize(); }

QSize DialogScrollArea::minimumSizeHint() const {
    // Shrinks to one line of text before the card leaves the window: the rest scrolls.
    return {0, std::min(48, sizeHint().height())};
}

// Content whose height does not depend on its width answers with its size hint instead; without
// content the area wants no height.
int DialogScrollArea::heightForWidth(int width) const {
    if (!widget()) return 0;
    if (widget()->hasHeightForWidth()) return widget()->heightForWidth(width);
    return widget()->sizeHint().height();
}

// QScrollArea installs this filter on its widget in setWidget. A LayoutRequest there means the
// content's needs changed, and updateGeometry makes the card's layout ask this area for its height
// again.
bool DialogScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

// The base class goes first: it updates the scroll bars on a LayoutRequest, and only then is there
// a current state to correct.
bool DialogScrollArea::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest) dropNeedlessScrollBar();
    return handled;
}

void DialogScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    dropNeedlessScrollBar();
}

// The toolkit decides whether to scroll from the content's height at the
// viewport's current width: once a scroll bar shows (the content grew by an
// error line before the card grew), the narrower viewport wraps lines further
// and the bar stays though the card now has the room. Asked again without the
// bar, the content's height at the whole width decides.
void DialogScrollArea::dropNeedlessScrollBar() {
    // isVisibleTo tells whether the bar is shown within this area, even while the dialog itself is
    // not yet on screen.
    if (!widget() || !verticalScrollBar()->isVisibleTo(this)) return;
    const int frame = 2 * frameWidth();
    // For example, in an area 400 wide and 300 high without a frame, a bar 15 wide leaves 385,
    // where the text may need 310. At 400 it needs 290, which is not more than 300, so the bar
    // goes. If it needed 305 at 400, the bar would stay.
    if (heightForWidth(width() - frame) > height() - frame) return;
    // Switching the policy off lays the viewport out at the whole width; switching it back to "as
    // needed" lets later growth scroll again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Wrapping is needed because a title can be a whole question: ConfirmationDialog uses a message of
// up to 90 characters as its title.
QLabel* makeDialogTitle(const QString& title) {
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::elementTitle().font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

AppDialog::AppDialog(const QString& routeName, QWidget* parent)
    : ModalRoute(routeName, parent),
      m_title(makeDialogTitle()),
      m_titleRow(new QHBoxLayout),
      m_content(nullptr),
      m_scroll(nullptr),
      m_actionRow(new QHBoxLayout) {
    // Hidden until setTitle gets a text, so that an untitled dialog has an empty title row, which
    // fitCardContent skips.
    m_title->hide();
    m_titleRow->setSpacing(8);
    // The stretch gives the title all the spare width and so keeps a close button added later at
    // the row's end.
    m_titleRow->addWidget(m_title, 1);
    cardLayout()->addLayout(m_titleRow);

    auto* content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(16);
    m_scroll = new DialogScrollArea(content);
    // The scroll area is the only row with a stretch, so it takes the card's spare height.
    cardLayout()->addWidget(m_scroll, 1);

    m_actionRow->setSpacing(8);
    // The leading stretch pushes the buttons to the right; each one added later lands to the right
    // of those before it.
    m_actionRow->addStretch(1);
    cardLayout()->addLayout(m_actionRow);
}

void AppDialog::fitCardContent(int cardWidth, int availableHeight) {
    // The layout gives a widget that follows its width at least the height it
    // asks for: uncapped, a long content would squeeze the title and the
    // actions instead of scrolling. Its cap is what the other rows leave.
    if (!m_scroll) return;
    // An example with made-up sizes: margins of 24 above and below, a title of 30, actions of 40
    // and a spacing of 16 give 48 + 30 + 40 + 2 * 16 = 150. With 600 available the content is
    // capped at 450 and scrolls beyond that.
    const QMargins margins = cardLayout()->contentsMargins();
    const int inner = cardWidth - margins.left() - margins.right();
    int others = margins.top() + margins.bottom();
    int rows = 0;
    for (int i = 0; i < cardLayout()->count(); ++i) {
        QLayoutItem* item = cardLayout()->itemAt(i);
        // Empty items, such as a title row with nothing visible or an action row holding only its
        // stretch, take neither height nor spacing in the layout, so they must not count here.
        if (item->widget() == m_scroll || item->isEmpty()) continue;
        // A wrapped title grows taller as the card narrows, so its height is asked at the inner
        // width and not taken from its size hint.
        others += item->hasHeightForWidth() ? item->heightForWidth(inner) : item->sizeHint().height();
        ++rows;
    }
    // One gap for each other row is right because the scroll area, left out of the count, is
    // itself a row: three rows have two gaps.
    others += cardLayout()->spacing() * rows;
    // In a very low window the difference can fall below zero; the minimum hint, at most 48, then
    // holds and the content keeps about a line.
    m_scroll->setMaximumHeight(std::max(m_scroll->minimumSizeHint().height(), availableHeight - others));
}

// A dialog has at most one: a second call returns the existing button and does not use its own
// onClose. The callback runs before finish, while the dialog is still open.
QPushButton* AppDialog::addCloseButton(std::function<void()> onClose) {
    if (m_close) return m_close;
    m_close = new CloseButton([this, onClose = std::move(onClose)] {
        if (onClose) onClose();
        finish();
    });
    m_titleRow->addWidget(m_close, 0, Qt::AlignTop);
    return m_close;
}

void AppDialog::hideContent() { m_scroll->hide(); }

// Each row goes in directly before the actions, so several rows keep the order of their calls. The
// card's layout takes ownership of the row.
void AppDialog::addBelowContent(QLayout* row) {
    // Between the content and the actions; fitCardContent counts it with the rows that do not scroll.
    cardLayout()->insertLayout(cardLayout()->indexOf(m_actionRow), row);
}

void AppDialog::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

// onPressed is called without a test, so it must not be empty; addClosingAction wraps its optional
// callback for that reason. Pressing does not close the dialog by itself: the callback has to call
// finish.
QPushButton* AppDialog::addAction(const QString& text, std::function<void()> onPressed, DialogAction kind,
                                  const QColor& color) {
    // A plain button: Enter goes to the dialog's default button, whichever has the focus.
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    addActionWidget(button, kind, color);
    return button;
}

QPushButton* AppDialog::addClosingAction(const QString& text, std::function<void()> onPressed) {
    QPushButton* button = addAction(text, [this, onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
        finish();
    });
    setDefaultButton(button);
    return button;
}

// Without a kind styleAction is not run, so the button keeps its own label, property and style
// sheet. It still counts in actions().
void AppDialog::addActionWidget(QPushButton* button, std::optional<DialogAction> kind, const QColor& color) {
    if (kind) styleAction(button, *kind, color);
    m_actionRow->addWidget(button);
    m_actions.push_back(button);
}

void AppDialog::styleAction(QPushButton* button, DialogAction kind, const QColor& color) {
    // Indexed by the enum's value, so the order must match DialogAction: secondary is 0, main 1,
    // colored 2. A kind added there needs its name here.
    static constexpr const char* kNames[] = {"secondary", "main", "colored"};
    button->setText(button->text().toUpper());
    button->setProperty("dialogAction", QString::fromLatin1(kNames[static_cast<int>(kind)]));
    // Any other case sets an empty sheet, which clears a colour left by an earlier call, so a
    // button can be restyled from one kind to another.
    button->setStyleSheet(kind == DialogAction::colored && color.isValid()
                              ? QStringLiteral("QPushButton { color: %1; }").arg(color.name())
                              : QString());
    // A red action is a dangerous one: never the control a dialog opens on.
    button->setProperty(Route::kNoInitialFocus, kind == DialogAction::colored && color == TessarynColors::error);
    // Qt does not re-evaluate style sheet rules that select on a dynamic property when the
    // property changes. Removing and reapplying the style makes the new dialogAction value take
    // effect.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

ConfirmationDialog::ConfirmationDialog(Options options, QWidget* parent) : AppDialog({}, parent) {
    // Every dialog has its title: a short question is its own title.
    const bool messageIsTitle = !options.title && !options.message.contains(u'\n') &&
                                options.message.size() <= kMessageAsTitleLength;
    if (options.title) setTitle(*options.title);
    else if (messageIsTitle) setTitle(options.message);
    else setTitle(AppDialog::tr("Confirmation"));
    if (!messageIsTitle) contentLayout()->addWidget(messageLabel(options.message));
    // When the message has become the title, a warning is all the content there is; with no
    // warning either, the empty area is hidden so that it leaves no gap.
    if (options.warningMessage) contentLayout()->addWidget(new AdviceTile(*options.warningMessage));
    else if (messageIsTitle) hideContent();
    // A red or coloured confirm stays a flat label in its colour: only a plain
    // going-on action is the main button. The cancel (a refusal as well) is
    // flat #111111, never the main button nor in the main colour.
    const DialogAction confirmKind =
        options.confirmIsDestructive || options.confirmColor ? DialogAction::colored : DialogAction::main;
    // Destructive wins over a colour given by the caller. styleAction compares this value with
    // TessarynColors::error to keep the initial focus off the button, so the two reds must stay
    // equal.
    const QColor confirmColor = options.confirmIsDestructive ? QColor(0xE5, 0x3E, 0x3E) : options.confirmColor.value_or(QColor());
    // Buttons are drawn in the order they are added, so only the order of the calls differs
    // between the two branches; the answers and the default do not.
    if (options.confirmFirst) {
        m_confirm = addAction(options.confirmLabel, [this] { finish(true); }, confirmKind, confirmColor);
        m_cancel = addAction(options.cancelLabel, [this] { finish(false); });
    } else {
        m_cancel = addAction(options.cancelLabel, [this] { finish(false); });
        m_confirm = addAction(options.confirmLabel, [this] { finish(true); }, confirmKind, confirmColor);
    }
    // Enter on a destructive question must refuse, so the default moves to the cancel there.
    setDefaultButton(options.confirmIsDestructive ? m_cancel : m_confirm);
}

TextEditDialog::TextEditDialog(const QString& title, std::optional<QString> initialValue, TextValidator validator,
                               QWidget* parent)
    : AppDialog({}, parent) {
    // A stray click outside would otherwise lose the text being typed.
    setDismissOnScrimClick(false);
    // The title names the field: shown once, above it, as the dialog's title.
    setTitle(title);
    TextFieldOptions options;
    options.text = initialValue.value_or(QString());
    options.capitalization = TextCapitalization::sentences;
    options.autovalidateMode = AutovalidateMode::onUserInteraction;
    // The empty check comes first, so the caller's validator never sees an empty text, and it may
    // itself be absent. Returning nullopt means valid. A single space is not empty and passes
    // unless the validator rejects it.
    options.validator = [validator = std::move(validator)](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return AppDialog::tr("This field is required");
        if (validator) return validator(text);
        return std::nullopt;
    };
    // Enter is not handled by the field: it reaches the dialog, which presses Save.
    m_field = new FreezeSafeTextFormField(std::move(options));
    // The field has no label of its own, so assistive tools get the title as its name.
    m_field->lineEdit()->setAccessibleName(title);
    contentLayout()->addWidget(m_field);
    addAction(AppDialog::tr("Cancel"), [this] { finish(); });
    m_save = addAction(AppDialog::tr("Save"), [this] { save(); }, DialogAction::main);
    setDefaultButton(m_save);
}

// An invalid text leaves the dialog open. A valid one is returned untrimmed, as the QString that
// showTextEditionDialog waits for.
void TextEditDialog::save() {
    if (m_field->validate()) finish(m_field->text());
}

InformationDialog::InformationDialog(const QString& message, const QString& title, QWidget* parent)
    : AppDialog({}, parent) {
    setTitle(title);
    contentLayout()->addWidget(messageLabel(message));
    // It tells something and asks nothing: it closes as every such dialog does.
    addClosingAction(AppDialog::tr("OK"));
}

UrlDialog::UrlDialog(const QString& url, QWidget* parent) : AppDialog({}, parent) {
    setDismissOnScrimClick(false);
    setTitle(AppDialog::tr("Connect a new device"));
    m_qr = new QrCodeView(url);
    m_qr->setFixedSize(kQrSize, kQrSize);
    contentLayout()->addWidget(m_qr, 0, Qt::AlignHCenter);
    // The text, then 12 below it the link.
    auto* textAndLink = new QVBoxLayout;
    textAndLink->setSpacing(12);
    textAndLink->addWidget(messageLabel(AppDialog::tr("Scan this QR code or copy this URL on your new device.")));
    auto* link = new WrappingPlainText(url);
    link->setObjectName(QStringLiteral("url"));
    textAndLink->addWidget(link);
    contentLayout()->addLayout(textAndLink);
    // It tells something and asks nothing: it closes with "Close".
    addClosingAction(AppDialog::tr("Close"));
    m_copy = new ClipboardButton(url, AppDialog::tr("Url"), /*sensitive=*/false);
    // Added after Close, so it stands to its right, and Close remains the default button.
    addActionWidget(m_copy);
}

FolderCreationDialog::FolderCreationDialog(bool mayChooseParent, QWidget* parent)
    : AppDialog(QStringLiteral("_FolderCreationDialog"), parent) {
    setDismissOnScrimClick(false);
    setTitle(AppDialog::tr("Add a folder"));
    TextFieldOptions options;
    options.decoration.label = AppDialog::tr("Folder name");
    options.capitalization = TextCapitalization::sentences;
    options.validator = [](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return AppDialog::tr("This field is required");
        return std::nullopt;
    };
    m_field = new FreezeSafeTextFormField(std::move(options));
    contentLayout()->addWidget(m_field);
    if (mayChooseParent) {
        // 24 below the field: the layout's 16 and 8 more.
        contentLayout()->addSpacing(24 - contentLayout()->spacing());
        // Named with its exact std::function type because the picker expects that type as its
        // "onChanged" argument; a bare lambda would have a type of its own. Each choice overwrites
        // m_parentID, which save reads.
        const std::function<void(QString)> onChanged = [this](QString parentID) { m_parentID = std::move(parentID); };
        // m_parentID still holds the root folder's identifier here, so the picker starts on the
        // root.
        m_picker = ScreenFactory::create(ScreenNames::FolderPickerFormField,
                                         ScreenArguments().set("parentID", m_parentID).set("onChanged", onChanged));
        contentLayout()->addWidget(m_picker);
    }
    addAction(AppDialog::tr("Cancel"), [this] { finish(); });
    m_save = addAction(AppDialog::tr("Save"), [this] { save(); }, DialogAction::main);
    setDefaultButton(m_save);
}

// Without a picker, or with no choice made in it, the parent in the answer is kRootFolderId.
void FolderCreationDialog::save() {
    if (m_field->validate()) finish(FolderCreationAnswer{m_field->text(), m_parentID});
}

InternetAccountPicker::InternetAccountPicker(std::vector<std::shared_ptr<const InternetAccountState>> accounts,
                                             QWidget* parent)
    : AppDialog(QStringLiteral("_InternetAccountPicker"), parent), m_accounts(std::move(accounts)) {
    // Lifts the card's width limit for this dialog.
    setMaximumCardWidth(INT_MAX);
    setTitle(AppDialog::tr("Select an account"));
    m_combo = new QComboBox;
    // The width hint comes from the minimum length of 10 characters and not from the longest
    // entry, so a long account name does not widen the dialog.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(10);
    // Entries are added in the order of m_accounts, one for each, so the combo's index is also the
    // index into that vector. Sorting or filtering only one of them would return the wrong
    // account.
    for (const auto& account : m_accounts) {
        m_combo->addItem(externalDisplayText(account->name()) + QStringLiteral(" (") +
                         externalDisplayText(account->login()) + QStringLiteral(")"));
    }
    // QComboBox selects the first entry as soon as one is added. Going back to -1 makes the user
    // choose, even when there is a single account.
    m_combo->setCurrentIndex(-1);
    contentLayout()->addWidget(m_combo);
    addAction(AppDialog::tr("Cancel"), [this] { finish(); });
    m_ok = addAction(
        AppDialog::tr("OK"),
        [this] {
            const int index = m_combo->currentIndex();
            // The range check keeps the lookup valid if the action runs with nothing selected,
            // when the index is -1.
            if (index >= 0 && index < static_cast<int>(m_accounts.size())) finish(m_accounts[index]->id());
        },
        DialogAction::main);
    // Matches the cleared selection: OK is enabled at index 0 or above and disabled at -1, so with
    // no accounts it stays disabled and only a cancel is possible.
    m_ok->setEnabled(false);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) { m_ok->setEnabled(index >= 0); });
    setDefaultButton(m_ok);
}

// Each dialog is built in a statement of its own, before the co_await: no
// temporary lives across a suspension.
QCoro::Task<bool> showConfirmationDialog(Navigator& navigator, QString cancelLabel, QString message,
                                         QString confirmLabel, std::optional<QString> title,
                                         std::optional<QString> warningMessage) {
    ConfirmationDialog::Options options;
    options.cancelLabel = std::move(cancelLabel);
    options.message = std::move(message);
    options.confirmLabel = std::move(confirmLabel);
    options.title = std::move(title);
    options.warningMessage = std::move(warningMessage);
    Route* dialog = new ConfirmationDialog(std::move(options));
    // Closing without a value, as by Escape, gives an empty optional, which counts as a refusal.
    const std::optional<bool> answer = co_await navigator.pushFor<bool>(dialog);
    co_return answer.value_or(false);
}

// The options are taken by value, so the coroutine holds its own. The navigator is held by
// reference and must outlive the task, here and in the other show functions.
QCoro::Task<bool> showConfirmationDialog(Navigator& navigator, ConfirmationDialog::Options options) {
    Route* dialog = new ConfirmationDialog(std::move(options));
    const std::optional<bool> answer = co_await navigator.pushFor<bool>(dialog);
    co_return answer.value_or(false);
}

// The destructive flag gives the red label and makes Cancel the default, so a caller supplies only
// the texts.
QCoro::Task<bool> showDeletionConfirmationDialog(Navigator& navigator, QString message,
                                                 std::optional<QString> title) {
    ConfirmationDialog::Options options;
    options.cancelLabel = AppDialog::tr("Cancel");
    options.message = std::move(message);
    options.confirmLabel = AppDialog::tr("Delete");
    options.title = std::move(title);
    options.confirmIsDestructive = true;
    Route* dialog = new ConfirmationDialog(std::move(options));
    const std::optional<bool> answer = co_await navigator.pushFor<bool>(dialog);
    co_return answer.value_or(false);
}

// An empty optional means cancelled. It cannot be confused with an empty text, which the dialog
// does not accept.
QCoro::Task<std::optional<QString>> showTextEditionDialog(Navigator& navigator, QString title,
                                                          std::optional<QString> initialValue,
                                                          TextValidator validator) {
    Route* dialog = new TextEditDialog(title, std::move(initialValue), std::move(validator));
    std::optional<QString> answer = co_await navigator.pushFor<QString>(dialog);
    co_return answer;
}

// There is no answer to fetch, so plain push is awaited: the task ends when the dialog is closed,
// however that happens.
QCoro::Task<> showInformationDialog(Navigator& navigator, QString message, QString title) {
    Route* dialog = new InformationDialog(message, title);
    co_await navigator.push(dialog);
}

QCoro::Task<> showUrlDialog(Navigator& navigator, QString url) {
    Route* dialog = new UrlDialog(url);
    co_await navigator.push(dialog);
}

QCoro::Task<std::optional<FolderCreationAnswer>> showFolderCreationDialog(Navigator& navigator,
                                                                          bool mayChooseParent) {
    Route* dialog = new FolderCreationDialog(mayChooseParent);
    std::optional<FolderCreationAnswer> answer = co_await navigator.pushFor<FolderCreationAnswer>(dialog);
    co_return answer;
}

// The dialog takes over the shared pointers and so keeps the account states alive while it is
// open; the caller gets back only an identifier.
QCoro::Task<std::optional<QString>> showInternetAccountPicker(
    Navigator& navigator, std::vector<std::shared_ptr<const InternetAccountState>> accounts) {
    Route* dialog = new InternetAccountPicker(std::move(accounts));
    std::optional<QString> answer = co_await navigator.pushFor<QString>(dialog);
    co_return answer;
}
