#pragma once

// What the entries of the credential list's menus do (CredentialMenus.h).
// Each action asks what it must (a name, a target folder, a confirmation)
// through the app-wide dialogs, on the navigator above its context (the
// credentials view; the current one when the view has gone), calls one story
// of CredentialMenuStories and turns its callbacks into toasts or information
// dialogs. A declined or closed question ends the action without a word.
// Names of elements go into dialog messages as plain text.
//
// Edit pushes the element's edition screen by kind; the accesses entry pushes
// the shared-vault information screen (Pro or personal, by the current vault)
// on the application's root navigator, with the element's "id" and "name".

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/credential/CredentialList.h"
#include "gui/widgets/credential/CredentialMenus.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class CredentialMenuActions {
    Q_DECLARE_TR_FUNCTIONS(CredentialMenuActions)

public:
    using FolderPtr = std::shared_ptr<const FolderForDisplay>;

    // The menu of a row's control (none for a row without menu), a child of
    // context: its choice runs against context once the menu has closed.
    // folderLevel is the level the list computed for a folder.
    static CredentialMenuBase* makeMenu(QWidget* context, const CredentialElementStatePtr& element, RowControl control,
                                        AccessLevel folderLevel);

    // The question when a partner site failed to delete a connector account:
    // its message as its title, the warning, a flat red "Force deletion" first
    // (true), then the refusal "Do not delete" (the default), a flat dark
    // button, never in the main colour.
    static ConfirmationDialog::Options forceDeletionQuestion();

    static QCoro::Task<> run(QPointer<QWidget> context, CredentialElementStatePtr element, CredentialAction action);
    static QCoro::Task<> run(QPointer<QWidget> context, CredentialElementStatePtr element,
                             SharedCredentialAction action);
    static QCoro::Task<> run(QPointer<QWidget> context, FolderPtr folder, FolderAction action);
    static QCoro::Task<> run(QPointer<QWidget> context, FolderPtr folder, SharedFolderAction action);
};
