#pragma once

// The small dialogs every screen opens: in-window modal routes of the
// navigator, each opened by one function whose task gives the user's answer.
// Their content scrolls when it does not fit the window; the action labels
// they set themselves are shown upper-cased ("ANNULER", "ENREGISTRER").
// Enter presses the default button, Escape is the cancel. A dialog closed by
// navigation (a pop to the vault list, a lock) answers like its cancel.
//
// | Function                        | Outside click | Default | Answer                            |
// |---------------------------------|---------------|---------|-----------------------------------|
// | showConfirmationDialog          | false         | confirm | true only from confirm            |
// | showDeletionConfirmationDialog  | false         | Cancel  | the same; "Delete" in #E53E3E      |
// | showTextEditionDialog           | ignored       | Save    | the text as typed, or none        |
// | showInformationDialog           | closes        | OK      | -                                 |
// | showUrlDialog                   | ignored       | Close   | -                                 |
// | showFolderCreationDialog        | ignored       | Save    | {name as typed, parentID}, or none |
// | showInternetAccountPicker       | none          | OK      | the account's identifier, or none  |
//
// Texts that come from outside (account names and logins) are shown as plain text.
//
// One frame and one button rule for every dialog of the app (AppDialog): the
// title in elementTitle, aligned to the start, the content, then the actions
// at the bottom right, labels upper-cased. Every dialog has its title. The
// action that goes on (Save, Continue, OK, Approve) is the main button, filled
// #4D54D1; a cancel or a refusal is a flat #111111 button, never the main
// button nor in the main colour; a dangerous or cautionary
// action (Delete, Revoke, Leave, Do not approve) is a flat button in its
// colour (#E53E3E for the red ones), never filled; a red one is never the
// control the dialog opens on (Route::kNoInitialFocus).
//
// Closing: a dialog that asks something closes by its cancel (or refusal),
// with no × beside it; an informative one by "Close" (the Part's "OK" where
// it names that), the same flat button everywhere (addClosingAction). A
// dialog whose answer is one of its entries
// (a list of choices) shows no lone "Cancel": it closes by the one close
// control, the × at the title's end (addCloseButton, a CloseButton), as
// Escape and a click outside do.

#include "gui/app/Route.h"

#include <QColor>
#include <QCoroTask>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FreezeSafeTextFormField;
class InternetAccountState;
class Navigator;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QrCodeView;

// The kinds of a dialog's actions (see above).
enum class DialogAction { secondary, main, colored };

// A vertical scroll area as high as its content wants at a width, so that the
// dialog's card takes the content's height and scrolls only what does not fit.
class DialogScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit DialogScrollArea(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A change of the content's layout changes this area's wanted height.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Drops a scroll bar the content no longer needs at the area's whole width.
    void dropNeedlessScrollBar();
};

// The title of a dialog, as AppDialog draws it: elementTitle, aligned to the
// start, wrapped, plain text. A sheet that is not an AppDialog (the password
// generator) builds its title with it, its CloseButton at the end of the
// title's row (aligned to the top, as addCloseButton places it).
QLabel* makeDialogTitle(const QString& title = {});

// The frame of the dialogs: an optional title, the scrolling content and a
// row of actions at the bottom right.
class AppDialog : public ModalRoute {
    Q_OBJECT
public:
    explicit AppDialog(const QString& routeName = {}, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QVBoxLayout* contentLayout() const { return m_content; }
    // The action buttons, in order.
    const std::vector<QPushButton*>& actions() const { return m_actions; }

    // The × at the title's end, when the dialog has one.
    QPushButton* closeButton() const { return m_close; }

protected:
    void fitCardContent(int cardWidth, int availableHeight) override;
    void setTitle(const QString& title);
    // The × at the title's end: closes the dialog without an answer (onClose
    // first, when given), last in Tab order.
    QPushButton* addCloseButton(std::function<void()> onClose = {});
    // A dialog whose title says it all (a short question) has no content row.
    void hideContent();
    // A row under the content that never scrolls (a check box the answer
    // needs): it stays whole above the actions while the content scrolls.
    void addBelowContent(QLayout* row);
    // A button labelled text upper-cased, of that kind (colored: a flat label
    // in color), added to the right of the others.
    QPushButton* addAction(const QString& text, std::function<void()> onPressed,
                           DialogAction kind = DialogAction::secondary, const QColor& color = {});
    // The one way to close a dialog that only tells (or whose changes apply
    // at once): a flat #111111 action, the dialog's default, that closes it
    // (onPressed first, when given). Every such dialog closes with it.
    QPushButton* addClosingAction(const QString& text, std::function<void()> onPressed = {});
    // A button of the caller's in the action row: drawn as that kind, or, with
    // none, in its own look (the copy button).
    void addActionWidget(QPushButton* button, std::optional<DialogAction> kind = std::nullopt,
                         const QColor& color = {});

public:
    // Draws a button as a dialog action of that kind, its label upper-cased.
    static void styleAction(QPushButton* button, DialogAction kind, const QColor& color = {});

protected:

private:
    QLabel* m_title;
    QPushButton* m_close = nullptr;
    QHBoxLayout* m_titleRow;
    QVBoxLayout* m_content;
    DialogScrollArea* m_scroll;
    QHBoxLayout* m_actionRow;
    std::vector<QPushButton*> m_actions;
};

class ConfirmationDialog : public AppDialog {
    Q_OBJECT
public:
    struct Options {
        QString cancelLabel;
        QString message;
        QString confirmLabel;
        std::optional<QString> title;
        std::optional<QString> warningMessage;
        bool confirmIsDestructive = false;  // red confirm label, Cancel the default
        std::optional<QColor> confirmColor;  // the confirm label's colour (the orange warnings)
        // The confirm button drawn first, left of the cancel (still true only
        // from confirm; Escape and closing still answer false). The cancel stays
        // a flat #111111 button: never in the main colour.
        bool confirmFirst = false;
    };
    // Without a title, a message of one short paragraph is the title (a
    // question: "Delete this item?"); a longer one stays the content under
    // the title "Confirmation".
    static constexpr int kMessageAsTitleLength = 90;
    explicit ConfirmationDialog(Options options, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

using TextValidator = std::function<std::optional<QString>(const QString&)>;

class TextEditDialog : public AppDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString& title, std::optional<QString> initialValue, TextValidator validator,
                   QWidget* parent = nullptr);

    FreezeSafeTextFormField* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }

private:
    void save();

    FreezeSafeTextFormField* m_field;
    QPushButton* m_save;
};

class InformationDialog : public AppDialog {
    Q_OBJECT
public:
    InformationDialog(const QString& message, const QString& title, QWidget* parent = nullptr);
};

class UrlDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kQrSize = 200;
    explicit UrlDialog(const QString& url, QWidget* parent = nullptr);

    QrCodeView* qrCode() const { return m_qr; }
    QPushButton* copyButton() const { return m_copy; }

private:
    QrCodeView* m_qr;
    QPushButton* m_copy;
};

struct FolderCreationAnswer {
    QString name;
    QString parentID;
    bool operator==(const FolderCreationAnswer&) const = default;
};

// The root folder's identifier, the parent when none is chosen.
inline constexpr const char* kRootFolderId = "0_0";

// Route name "_FolderCreationDialog". The folder picker is the screen factory's
// "FolderPickerFormField", given "parentID" (QString) and "onChanged"
// (std::function<void(QString)>).
class FolderCreationDialog : public AppDialog {
    Q_OBJECT
public:
    explicit FolderCreationDialog(bool mayChooseParent, QWidget* parent = nullptr);

    FreezeSafeTextFormField* field() const { return m_field; }
    // The picker, when parent choice is allowed.
    QWidget* folderPicker() const { return m_picker; }
    const QString& parentID() const { return m_parentID; }
    QPushButton* saveButton() const { return m_save; }

private:
    void save();

    FreezeSafeTextFormField* m_field;
    QWidget* m_picker = nullptr;
    QString m_parentID = QString::fromLatin1(kRootFolderId);
    QPushButton* m_save;
};

// Route name "_InternetAccountPicker".
class InternetAccountPicker : public AppDialog {
    Q_OBJECT
public:
    explicit InternetAccountPicker(std::vector<std::shared_ptr<const InternetAccountState>> accounts,
                                   QWidget* parent = nullptr);

    QComboBox* comboBox() const { return m_combo; }
    QPushButton* okButton() const { return m_ok; }

private:
    std::vector<std::shared_ptr<const InternetAccountState>> m_accounts;
    QComboBox* m_combo;
    QPushButton* m_ok;
};

QCoro::Task<bool> showConfirmationDialog(Navigator& navigator, QString cancelLabel, QString message,
                                         QString confirmLabel, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> warningMessage = std::nullopt);
// The same with every option (a coloured confirm label).
QCoro::Task<bool> showConfirmationDialog(Navigator& navigator, ConfirmationDialog::Options options);
QCoro::Task<bool> showDeletionConfirmationDialog(Navigator& navigator, QString message,
                                                 std::optional<QString> title = std::nullopt);
QCoro::Task<std::optional<QString>> showTextEditionDialog(Navigator& navigator, QString title,
                                                          std::optional<QString> initialValue = std::nullopt,
                                                          TextValidator validator = {});
QCoro::Task<> showInformationDialog(Navigator& navigator, QString message, QString title);
QCoro::Task<> showUrlDialog(Navigator& navigator, QString url);
QCoro::Task<std::optional<FolderCreationAnswer>> showFolderCreationDialog(Navigator& navigator,
                                                                          bool mayChooseParent);
QCoro::Task<std::optional<QString>> showInternetAccountPicker(
    Navigator& navigator, std::vector<std::shared_ptr<const InternetAccountState>> accounts);
