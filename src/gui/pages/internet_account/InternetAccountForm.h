#pragma once

// The form of the internet account screens (creation and edition), from top
// to bottom inside a scroll area: the website suggestions (creation), the
// title (required), the login and its suggestions, the password (a secret
// field, masked at first, with the show/hide and generator buttons, its
// strength warning and, while it has the focus, the estimator's
// suggestions), the one-time-password key (masked, with its own show/hide
// and a delete that asks first), the URL fields, the folder picker, the
// note, and "Add a field"; Save sits in a raised bar under the scroll area.
//
// Its state is made once from the initial account and never reset by later
// changes of that account. In a one-line field Enter moves to the next field
// in creation and submits in edition; submitting does nothing while Save is
// off or a field is invalid, and hands the texts untrimmed (every URL text,
// empty ones included; no note when it is empty or hidden).
//
// The class is named after its role in the screens; the stories' own record
// of the fields is the InternetAccountForm struct (ItemStories.h).

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/external_models/website_config/WebsiteConfig.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "business_logic/services/password_strength/TessarynZxcvbn.h"
#include "business_logic/stories/items/ItemStories.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AddFieldButton;
class FolderPickerFormField;
class FreezeSafeTextFormField;
class LoginSuggestions;
class ObscureTextButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TessarynButton;
class WebsiteSuggestions;
struct TextFieldOptions;
class WebsiteSuggestions;

class InternetAccountFormWidget : public QWidget {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(InternetAccountForm form, QString parentID)>;

    InternetAccountFormWidget(InternetAccountStatePtr initialAccount, OnSubmit onSubmit, bool isCreation,
                              bool isSaveEnabled, bool showWebsiteSuggestions, bool canChooseFolder,
                              QWidget* parent = nullptr);
    ~InternetAccountFormWidget() override;

    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const { return m_saveEnabled; }

    // The URL validator of one field among count fields: "Cannot have several
    // empty urls." for an empty one among two or more, "Invalid url" for a
    // text that does not parse as a URI reference (strict), else none.
    static std::optional<QString> urlError(const QString& text, int fieldCount);

    // Validates and hands the fields to onSubmit (see above).
    void onSubmitForm();
    // Opens the generator sheet and takes its password.
    QCoro::Task<> onGeneratePasswordPressed();
    // The title and the first URL from a website suggestion.
    void onSelectWebsiteFromSuggestions(const WebsiteConfig& website);
    // Pushes the key screen and takes its descriptor.
    QCoro::Task<> startScan();
    // Asks, then removes the one-time-password key.
    QCoro::Task<> onDeleteTotpPressed();
    void addUrlField(const QString& text = QString());
    // The "Url" entry of "Add a field": a new empty URL field, which takes the focus.
    void addUrlFieldAndFocusIt();
    void removeUrlField(int index);
    void showNote();

    // Widgets (tests and the gallery).
    WebsiteSuggestions* websiteSuggestions() const { return m_websites; }
    FreezeSafeTextFormField* titleField() const { return m_title; }
    FreezeSafeTextFormField* loginField() const { return m_login; }
    LoginSuggestions* loginSuggestions() const { return m_logins; }
    FreezeSafeTextFormField* passwordField() const { return m_password; }
    ObscureTextButton* passwordObscureButton() const { return m_passwordObscureButton; }
    QPushButton* generatorButton() const { return m_generator; }
    QWidget* strengthWarningRow() const { return m_warningRow; }
    QLabel* strengthWarningLabel() const { return m_warningLabel; }
    QWidget* strengthSuggestions() const { return m_suggestionsBox; }
    QStringList shownStrengthSuggestions() const;
    QWidget* totpRow() const { return m_totpRow; }
    QLabel* totpLabel() const { return m_totpLabel; }
    QPushButton* totpDeleteButton() const { return m_totpDelete; }
    std::vector<FreezeSafeTextFormField*> urlFields() const;
    // The remove button of that URL field; nullptr for the first.
    QPushButton* urlRemoveButton(int index) const;
    FolderPickerFormField* folderField() const { return m_folder; }
    FreezeSafeTextFormField* noteField() const { return m_note; }
    AddFieldButton* addFieldButton() const { return m_addField; }
    // The "Add a field" menu's entries, in order.
    QStringList addFieldEntries() const;
    QPushButton* saveButton() const { return m_save; }
    QScrollArea* scrollArea() const { return m_scroll; }
    const std::optional<TotpUrlDescriptor>& totp() const { return m_totp; }
    const Zxcvbn::Result& strength() const { return m_strength; }
    bool isPasswordObscured() const { return m_obscured.value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct UrlField {
        QWidget* row;
        FreezeSafeTextFormField* field;
        QPushButton* remove;
    };

    FreezeSafeTextFormField* makeLineField(TextFieldOptions options);
    void estimateStrength();
    void showStrength();
    void refreshTotp();
    void refreshUrlLabels();
    void rebuildAddField();
    void rebuildEstimator();
    void focusNextAfter(QWidget* field);
    bool validateAll();

    OnSubmit m_onSubmit;
    bool m_isCreation;
    bool m_saveEnabled;
    bool m_canChooseFolder;

    // Kept across redraws.
    std::optional<TotpUrlDescriptor> m_totp;
    ObservableValue<bool> m_obscured{true};
    ObservableValue<bool> m_totpObscured{true};
    bool m_noteShown;
    QString m_parentID;
    std::unique_ptr<TessarynZxcvbn> m_estimator;
    Zxcvbn::Result m_strength;
    std::vector<UrlField> m_urls;

    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    WebsiteSuggestions* m_websites = nullptr;
    FreezeSafeTextFormField* m_title;
    FreezeSafeTextFormField* m_login;
    LoginSuggestions* m_logins;
    FreezeSafeTextFormField* m_password;
    ObscureTextButton* m_passwordObscureButton;
    QPushButton* m_generator;
    QWidget* m_warningRow;
    QLabel* m_warningLabel;
    QWidget* m_suggestionsBox;
    QVBoxLayout* m_suggestionLines;
    QWidget* m_totpRow;
    QLabel* m_totpLabel;
    ObscureTextButton* m_totpObscureButton;
    QPushButton* m_totpDelete;
    QVBoxLayout* m_urlColumn;
    FolderPickerFormField* m_folder = nullptr;
    FreezeSafeTextFormField* m_note;
    QVBoxLayout* m_addFieldSlot;
    AddFieldButton* m_addField = nullptr;
    QPushButton* m_save;
    std::vector<Subscription> m_subscriptions;
    // Guards the callbacks of the awaited dialogs and screens.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
