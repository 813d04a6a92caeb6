#pragma once

// The secure-code screens: SecureCodeCreationScreen ("New Code") and
// SecureCodeEditionScreen ("Code edition", by the code's identifier), built
// around one form (SecureCodeFormWidget: the story's field record already
// carries the name SecureCodeForm).
//
// The form, in a scrolling column: the introduction, the title ("Code title",
// required), the code ("Code", required, shown in clear), the folder picker
// when the screen may choose a folder, then the note field, or "Add a field"
// with its one "Note" entry that shows it (shown at first when the code has
// a note). Save (check icon) sits in a raised bar fixed under the column and
// works only while the screen's Save flag is on. Enter in the title and code
// fields moves on in a creation and submits in an edition. The submission
// hands the texts as typed (the note "" when its field is not shown) and the
// chosen folder ("0_0", the code's own folder in an edition).
//
// Creation: Save off, storyAddSecureCode; success: "Code created" and back to
// the vault screen; failure: "An error occurred."; Save on again when the
// story ends, whatever its outcome. Edition: the code is read through
// UseSecureCode and fills the form once (an unknown code: an empty form);
// Save off, storyEditSecureCode (the folder is never changed); success,
// after the synchronisation: "Code edited" only when something changed, then
// back to the vault screen; failure: the toast and Save on again. Toasts show
// even when the screen has gone meanwhile.

#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "gui/app/Route.h"
#include "gui/widgets/TextFields.h"

#include <QPointer>

#include <functional>

class AddFieldButton;
class FolderPickerFormField;
class QVBoxLayout;
class TessarynButton;
class UseSecureCode;

class SecureCodeFormWidget : public QWidget {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(QString title, QString code, QString note, QString parentId)>;
    SecureCodeFormWidget(SecureCodeStatePtr initialCode, OnSubmit onSubmit, bool isCreation, bool canChooseFolder,
                         QWidget* parent = nullptr);

    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const { return m_saveEnabled; }
    // Fills the fields from the code, once (later calls do nothing).
    void fillOnce(const SecureCodeStatePtr& code);
    void submit();
    // Shows the note field in place of "Add a field".
    void showNote();

    FreezeSafeTextFormField* titleField() const { return m_title; }
    FreezeSafeTextFormField* codeField() const { return m_code; }
    // Null until shown.
    FreezeSafeTextFormField* noteField() const { return m_note; }
    // Null when the note is shown.
    AddFieldButton* addFieldButton() const { return m_addField; }
    // Null when no folder may be chosen.
    FolderPickerFormField* folderField() const { return m_folder; }
    TessarynButton* saveButton() const { return m_save; }
    const QString& parentId() const { return m_parentId; }

private:
    OnSubmit m_onSubmit;
    bool m_isCreation;
    bool m_saveEnabled = true;
    bool m_filled = false;
    QString m_parentId = QStringLiteral("0_0");
    Form m_form;
    QVBoxLayout* m_column = nullptr;
    FreezeSafeTextFormField* m_title = nullptr;
    FreezeSafeTextFormField* m_code = nullptr;
    FreezeSafeTextFormField* m_note = nullptr;
    AddFieldButton* m_addField = nullptr;
    FolderPickerFormField* m_folder = nullptr;
    TessarynButton* m_save = nullptr;
};

// The page of both screens: the title bar over the form, the focus in the
// title field once shown.
class SecureCodeScreen : public Route {
    Q_OBJECT
public:
    SecureCodeFormWidget* form() const { return m_form; }

protected:
    explicit SecureCodeScreen(QWidget* parent);
    void buildPage(const QString& title, SecureCodeFormWidget* form);
    void showEvent(QShowEvent* event) override;

    SecureCodeFormWidget* m_form = nullptr;

private:
    bool m_focused = false;
};

class SecureCodeCreationScreen : public SecureCodeScreen {
    Q_OBJECT
public:
    explicit SecureCodeCreationScreen(QWidget* parent = nullptr);

private:
    void save(QString title, QString code, QString note, QString parentId);
};

class SecureCodeEditionScreen : public SecureCodeScreen {
    Q_OBJECT
public:
    explicit SecureCodeEditionScreen(QString id, QWidget* parent = nullptr);
    ~SecureCodeEditionScreen() override;

private:
    void save(QString title, QString code, QString note);

    QString m_id;
    UseSecureCode* m_secureCode;
};
