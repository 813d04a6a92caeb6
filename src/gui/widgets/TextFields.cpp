/*
 * Builds labelled input fields around one of two Qt editors and watches that editor through an
 * event filter. The constructor picks the editor once, so either m_line or m_plain is set and the
 * other stays null; the methods branch on that. Keys, clicks and menu requests meet eventFilter
 * first, which may handle a paste or a copy itself. What it lets through reaches the editor, then
 * the formatters bound to it, then onUserChange. The form field extends onUserChange with
 * validation and shows the outcome as a label and an outline; Form runs the same validation over
 * its fields on demand.
 */
#include "gui/widgets/TextFields.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/services/ClipboardStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Flags add up over the keyboard type, the capitalisation and the two booleans. Obscured and
// secret are separate because a secret shown in clear still has to be marked sensitive but must
// lose the hidden-text flag.
Qt::InputMethodHints hintsOf(KeyboardType type, TextCapitalization capitalization, bool obscured, bool secret) {
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (type) {
    case KeyboardType::text: break;
    case KeyboardType::emailAddress: hints |= Qt::ImhEmailCharactersOnly; break;
    case KeyboardType::number: hints |= Qt::ImhFormattedNumbersOnly; break;
    case KeyboardType::phone: hints |= Qt::ImhDialableCharactersOnly; break;
    case KeyboardType::url: hints |= Qt::ImhUrlCharactersOnly; break;
    case KeyboardType::visiblePassword: hints |= Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase; break;
    case KeyboardType::multiline: hints |= Qt::ImhMultiLine; break;
    case KeyboardType::datetime: hints |= Qt::ImhDate | Qt::ImhTime; break;
    }
    switch (capitalization) {
    case TextCapitalization::none: hints |= Qt::ImhNoAutoUppercase; break;
    case TextCapitalization::characters: hints |= Qt::ImhPreferUppercase; break;
    case TextCapitalization::words:
    case TextCapitalization::sentences: break;
    }
    if (obscured) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    if (secret) hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    return hints;
}

}  // namespace

FreezeSafeTextField::FreezeSafeTextField(TextFieldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    if (!m_options.decoration.label.isEmpty()) {
        m_label = new QLabel(m_options.decoration.label);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setFont(OstrelFont::hintMedium().font);
        m_label->setStyleSheet(QStringLiteral("color: #111111;"));
        m_layout->addWidget(m_label);
    }
    const Qt::InputMethodHints hints =
        hintsOf(m_options.keyboardType, m_options.capitalization, m_options.obscureText, m_options.secret);
    QWidget* editor;
    // The only place where the kind of editor is decided. maxLines of 1 or less gives a line edit;
    // formatters, echo mode and the Enter handling exist on that branch alone.
    if (m_options.maxLines > 1) {
        m_plain = new QPlainTextEdit;
        m_plain->setPlainText(m_options.text);
        m_plain->setPlaceholderText(m_options.decoration.hint);
        m_plain->setTabChangesFocus(true);
        const int lineHeight = m_plain->fontMetrics().lineSpacing();
        // With a line spacing of 16 and maxLines 4 the height is 16 * 4 + 18 = 82 pixels.
        m_plain->setFixedHeight(lineHeight * m_options.maxLines + 18);
        // textChanged also fires when the program sets the text, unlike the line edit's
        // textEdited, so focus is used to tell a user's edit apart.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] {
            if (m_plain->hasFocus()) onUserChange(m_plain->toPlainText());
        });
        editor = m_plain;
    } else {
        // Formatted before bindFormatters runs, since that function takes the text it finds in the
        // field as the first previous value.
        m_line = new QLineEdit(formatted(m_options.text));
        m_line->setPlaceholderText(m_options.decoration.hint);
        m_line->setEchoMode(m_options.obscureText ? QLineEdit::Password : QLineEdit::Normal);
        m_line->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        // The limit applies to the text as displayed, so separators added by formatters use up
        // part of it.
        if (m_options.maxLength) m_line->setMaxLength(*m_options.maxLength);
        if (!m_options.decoration.prefixIcon.isNull())
            m_line->addAction(m_options.decoration.prefixIcon, QLineEdit::LeadingPosition);
        // Bound before the textEdited handler below: Qt calls slots in the order of connection, so
        // onUserChange reads text that has already been formatted.
        if (!m_options.formatters.empty()) bindFormatters(m_line, m_options.formatters);
        connect(m_line, &QLineEdit::textEdited, this, [this] { onUserChange(m_line->text()); });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.textInputAction == TextInputAction::next) {
                focusNextChild();
            } else if (m_options.onSubmitted) {
                // Called through a copy because the callback may close the form and destroy this
                // field, and m_options with it, while it is still running.
                const auto onSubmitted = m_options.onSubmitted;
                onSubmitted(m_line->text());
            }
        });
        editor = m_line;
    }
    editor->setInputMethodHints(hints);
    editor->setAccessibleName(m_options.decoration.label.isEmpty() ? m_options.decoration.hint
                                                                    : m_options.decoration.label);
    // Keys and clicks go to the child editor and not to this widget, so they can be caught only by
    // filtering the child.
    editor->installEventFilter(this);
    if ((m_options.secret || m_options.onPaste) && m_line) m_line->setContextMenuPolicy(Qt::DefaultContextMenu);
    if (m_label) m_label->setBuddy(editor);
    // Calling setFocus on the field itself puts the cursor in the editor.
    setFocusProxy(editor);
    m_layout->addWidget(editor);
}

// The editors are children, deleted by the QWidget destructor after this body, so both pointers
// are still valid here.
FreezeSafeTextField::~FreezeSafeTextField() {
    if (m_options.secret) {
        if (m_line) m_line->clear();
        if (m_plain) m_plain->clear();
    }
}

// Does nothing without a selection. On a read-only line a cut acts as a copy. The echo mode is not
// looked at here: callers offer this only while the text is in clear.
void FreezeSafeTextField::copySecretSelection(bool cut) {
    if (!m_line || !m_line->hasSelectedText()) return;
    // Taken before del(), which removes the selection along with its text.
    const QString selected = m_line->selectedText();
    if (cut && !m_line->isReadOnly()) {
        m_line->del();
        onUserChange(m_line->text());
    }
    // The sensitive copy is cleared later by the story; no toast for a field's copy.
    fireAndForget(storyInterface<ClipboardStories>().storyCopyToClipboard(selected, true, [] {}, [] {}),
                  QStringLiteral("storyCopyToClipboard"));
}

void FreezeSafeTextField::replacePasteAction(QMenu* menu) {
    // actions() returns a list by value, so the menu can be changed during the loop and the
    // replacement is not visited in turn.
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste")) continue;
        QAction* replacement = new QAction(action->text(), menu);
        replacement->setObjectName(QStringLiteral("edit-paste"));
        replacement->setEnabled(action->isEnabled());
        connect(replacement, &QAction::triggered, this, [this] { pasteText(QGuiApplication::clipboard()->text()); });
        // The old action marks the position, so the new one has to go in before the old one is
        // taken out.
        menu->insertAction(action, replacement);
        menu->removeAction(action);
    }
}

// The common end of the key, menu and middle-click pastes that eventFilter intercepts. A read-only
// line ignores them before onPaste is asked.
void FreezeSafeTextField::pasteText(const QString& text) {
    if (!m_line || m_line->isReadOnly()) return;
    if (m_options.onPaste) {
        // A copy, so the callback can destroy the field when it returns true. When it returns
        // false the field must still exist, because the text is then inserted into it.
        const auto onPaste = m_options.onPaste;
        if (onPaste(text)) return;
    }
    // As typed: the formatters and the change handling run.
    m_line->insert(text);
}

QString FreezeSafeTextField::text() const { return m_line ? m_line->text() : m_plain->toPlainText(); }

void FreezeSafeTextField::setText(const QString& text) {
    // A formatted field shows a stored value as it shows a typed one (a card
    // number in groups of four when editing as when creating).
    if (m_line) m_line->setText(formatted(text));
    else m_plain->setPlainText(text);
}

// Treats the text as one insertion at the end of an empty field. With the four-digit formatter,
// "12345678" comes back as "1234 5678". Empty text skips the chain.
QString FreezeSafeTextField::formatted(const QString& text) const {
    if (m_options.formatters.empty() || text.isEmpty()) return text;
    return applyFormatters(m_options.formatters, TextEditingValue::atEnd(QString()), TextEditingValue::atEnd(text)).text;
}

QWidget* FreezeSafeTextField::editor() const {
    if (m_line) return m_line;
    return m_plain;
}

// m_options.obscureText keeps its initial value; the echo mode is the current state, and
// eventFilter reads it there. The hints are rebuilt in full because setting them replaces the old
// ones.
void FreezeSafeTextField::setObscured(bool obscured) {
    if (!m_line) return;
    m_line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_line->setInputMethodHints(hintsOf(m_options.keyboardType, m_options.capitalization, obscured, m_options.secret));
}

void FreezeSafeTextField::setTrailingWidget(QWidget* widget) {
    if (!m_line || !widget) return;
    m_trailing = widget;
    // Parented to the line edit and kept out of the layout, so its position is relative to the
    // line alone. setParent hides a widget, hence the show() further down.
    widget->setParent(m_line);
    widget->setCursor(Qt::PointingHandCursor);
    const int side = std::max(24, m_line->sizeHint().height() - 6);
    widget->setFixedSize(side, side);
    QMargins margins = m_line->textMargins();
    margins.setRight(side + 4);
    m_line->setTextMargins(margins);
    widget->show();
    placeTrailing();
}

// Run again at each resize of the line. For a line of 200 by 36 and a side of 30, the widget goes
// to x = 166, y = 3. The guarded pointer turns null if the widget is deleted elsewhere.
void FreezeSafeTextField::placeTrailing() {
    if (!m_trailing || !m_line) return;
    const QSize size = m_trailing->size();
    m_trailing->move(m_line->width() - size.width() - 4, (m_line->height() - size.height()) / 2);
}

void FreezeSafeTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Autofocus belongs to the first show; when the field is hidden and shown again, focus stays
    // where the user left it.
    if (!m_shown) {
        m_shown = true;
        if (m_options.autofocus) editor()->setFocus(Qt::OtherFocusReason);
    }
}

// Returning true keeps the event from the editor. The blocks run in order and paste comes before
// the secret handling, so a field with both features passes through both unless the first one
// consumes the event.
bool FreezeSafeTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_line && event->type() == QEvent::Resize) placeTrailing();
    if (m_options.onPaste && m_line && watched == m_line) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Paste) ||
                (key->key() == Qt::Key_Insert && key->modifiers() == Qt::ShiftModifier)) {
                // Accepting the ShortcutOverride stops a window shortcut from claiming the key,
                // which then arrives as a KeyPress. The paste is done at that second event, so one
                // keystroke pastes once.
                event->accept();
                if (event->type() == QEvent::KeyPress) pasteText(QGuiApplication::clipboard()->text());
                return event->type() == QEvent::KeyPress;
            }
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard->supportsSelection()) pasteText(clipboard->text(QClipboard::Selection));
            // Consumed even where there is no selection clipboard, so the line edit cannot do its
            // own middle-click paste past onPaste.
            return true;
        }
        // A secret field is left to the block below, which builds one menu with Copy, Cut and
        // Paste all replaced.
        if (event->type() == QEvent::ContextMenu && !m_options.secret) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QMenu* menu = m_line->createStandardContextMenu();
            replacePasteAction(menu);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
            return true;
        }
    }
    if (m_options.secret && m_line && watched == m_line) {
        const bool inClear = m_line->echoMode() == QLineEdit::Normal;
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool copy = key->matches(QKeySequence::Copy);
            const bool cut = key->matches(QKeySequence::Cut);
            if (copy || cut) {
                // Never to the plain clipboard: in clear through the copy story, obscured not at all.
                if (event->type() == QEvent::KeyPress && inClear) copySecretSelection(cut);
                // As with paste, the override is accepted and the key press consumed. While
                // obscured the key press is swallowed too, with nothing copied.
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
        if (event->type() == QEvent::ContextMenu) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QMenu* menu = m_line->createStandardContextMenu();
            for (QAction* action : menu->actions()) {
                const QString name = action->objectName();
                if (name == QLatin1String("edit-copy") || name == QLatin1String("edit-cut")) {
                    const bool cut = name == QLatin1String("edit-cut");
                    QAction* replacement = new QAction(action->text(), menu);
                    // Decided when the menu opens; copySecretSelection checks the selection again
                    // when the action is triggered.
                    replacement->setEnabled(inClear && m_line->hasSelectedText() && (!cut || !m_line->isReadOnly()));
                    connect(replacement, &QAction::triggered, this, [this, cut] { copySecretSelection(cut); });
                    menu->insertAction(action, replacement);
                    menu->removeAction(action);
                }
            }
            if (m_options.onPaste) replacePasteAction(menu);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // popup() returns at once, so the menu lives on after this function and deletes itself
            // on closing.
            menu->popup(menuEvent->globalPos());
            return true;
        }
        // This filter runs before the line edit has handled the event, so the clearing is queued
        // until after it. The ownership test spares a selection made in another program.
        if (inClear && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick ||
                        event->type() == QEvent::KeyRelease)) {
            // The line edit puts its selection on the X11 primary selection: taken back at once.
            QTimer::singleShot(0, this, [] {
                QClipboard* clipboard = QGuiApplication::clipboard();
                if (clipboard->supportsSelection() && clipboard->ownsSelection())
                    clipboard->clear(QClipboard::Selection);
            });
        }
    }
    // The event still goes on to the editor. onTap must leave the field alive, since its members
    // are read again just below.
    if (watched == editor() && event->type() == QEvent::MouseButtonRelease && m_options.onTap) m_options.onTap();
    if (watched == m_plain && event->type() == QEvent::KeyPress && m_options.maxLength) {
        // A multi-line field keeps its maximum length: typed text past it is refused.
        auto* key = static_cast<QKeyEvent*>(event);
        // Backspace, Enter and the arrows yield no printable text and pass; typing over a
        // selection passes as well. With a limit of 10 and 10 characters present, a letter is
        // refused, while a new line gets in and is cut by onUserChange.
        if (!key->text().isEmpty() && key->text().at(0).isPrint() && !m_plain->textCursor().hasSelection() &&
            m_plain->toPlainText().size() >= *m_options.maxLength)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FreezeSafeTextField::onUserChange(const QString& text) {
    // With a limit of 10, a paste that makes 14 characters leaves the first 10 and puts the cursor
    // at the end. Signals are blocked because setPlainText would otherwise call this method again.
    if (m_plain && m_options.maxLength && text.size() > *m_options.maxLength) {
        // A paste past the maximum length is cut.
        QSignalBlocker blocker(m_plain);
        m_plain->setPlainText(text.left(*m_options.maxLength));
        m_plain->moveCursor(QTextCursor::End);
    }
    // Reports the editor's text and not the argument, which may be longer than what was kept.
    if (m_options.onChanged) m_options.onChanged(this->text());
}

FreezeSafeTextFormField::FreezeSafeTextFormField(TextFieldOptions options, QWidget* parent)
    : FreezeSafeTextField(std::move(options), parent) {
    m_error = new QLabel;
    setFieldErrorLook(m_error);
    m_error->hide();
    m_layout->addWidget(m_error);
    // Comes last because validate() writes to m_error. The initial text is thus judged before the
    // field is first shown.
    if (m_options.autovalidateMode == AutovalidateMode::always) validate();
}

std::optional<QString> FreezeSafeTextFormField::errorText() const {
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the window is not yet on screen.
    if (m_error->isHidden()) return std::nullopt;
    return m_error->text();
}

// Without a validator the field is valid. Presence of a value is what counts, so a validator
// returning an empty string still marks the field invalid.
bool FreezeSafeTextFormField::validate() {
    const std::optional<QString> error = m_options.validator ? m_options.validator(text()) : std::nullopt;
    showError(error);
    return !error;
}

void FreezeSafeTextFormField::showError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    // Set before refreshOutline(), which reads the label's hidden state.
    m_error->setVisible(error.has_value());
    refreshOutline();
    QWidget* field = editor();
    // The error is read with the field by assistive technology.
    const QString description = error.value_or(QString());
    if (field->accessibleDescription() != description) field->setAccessibleDescription(description);
}

void FreezeSafeTextFormField::refreshOutline() {
    // Two independent sources: clearing the validator's error leaves the outline while
    // setErrorOutline(true) holds, and the reverse.
    const bool outlined = !m_error->isHidden() || m_outlined;
    QWidget* field = editor();
    // Restyled when the error comes or goes, not at every keystroke that keeps it.
    if (field->property("fieldError").toBool() != outlined) {
        field->setProperty("fieldError", outlined);
        // Qt does not reapply a style sheet when a dynamic property changes; unpolish and polish
        // force it.
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}

// Adding a notice does not outline the field: the caller pairs it with setErrorOutline.
void FreezeSafeTextFormField::addBelowField(QWidget* notice) {
    // After the error's place, at the layout's 4 under the field.
    m_layout->addWidget(notice);
}

void FreezeSafeTextFormField::setErrorOutline(bool outlined) {
    m_outlined = outlined;
    refreshOutline();
}

void FreezeSafeTextFormField::onUserChange(const QString& text) {
    // The base goes first, so the text is already cut to its limit and onChanged has run when the
    // validator sees it.
    FreezeSafeTextField::onUserChange(text);
    if (m_options.autovalidateMode != AutovalidateMode::disabled) validate();
}

void setFieldErrorLook(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::xsSemiBold().font);
    label->setProperty("fieldError", true);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Fields count in the order they were added. One destroyed since then reads as null and is
// skipped, and an empty form is valid.
bool Form::validate() {
    FreezeSafeTextFormField* firstInvalid = nullptr;
    for (const QPointer<FreezeSafeTextFormField>& field : m_fields) {
        // validate() stands before the firstInvalid test on purpose: the other way round, fields
        // after the first invalid one would not show their errors.
        if (field && !field->validate() && !firstInvalid) firstInvalid = field;
    }
    if (firstInvalid) firstInvalid->editor()->setFocus(Qt::OtherFocusReason);
    return firstInvalid == nullptr;
}
