#pragma once

// What the folder menu asks of the folders of the open vault: create, rename,
// move, share and delete a folder.
//
// Each story runs as StoryRunner.h describes (log line, loader and indicator,
// the current vault's engine, report under the story's name and onError() on
// any failure) and never raises to its screen. Questions (the folder picker,
// confirmations, the display name) come first where the story asks them; a
// declined or empty answer ends the story quietly.

#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>

#include <memory>

using FolderForDisplayPtr = std::shared_ptr<const FolderForDisplay>;

class FolderStories {
public:
    using OnSuccess = story::OnSuccess;
    using OnTypedError = story::OnTypedError;
    using AskConfirmation = story::AskConfirmation;
    using AskTargetFolder = story::AskTargetFolder;
    using AskMyName = story::AskMyName;

    // Logged "storyCreateFolder: folderName=<name>, parentID=<id>".
    static QCoro::Task<> storyCreateFolder(QString folderName, QString parentID, OnSuccess onSuccess,
                                           OnSuccess onError);
    // Logged "storyRenameFolder: oldName=<name>, newName=<name>, folderId=<id>".
    static QCoro::Task<> storyRenameFolder(FolderForDisplayPtr folder, QString newName, OnSuccess onSuccess,
                                           OnSuccess onError);
    // Asks the folder, logs "storyMoveFolder: folder=<name>, folderID=<id>,
    // targetFolder=<name>, targetFolderID=<id>"; the folder itself or its own
    // parent as target does nothing at all; a target of a shared vault where the
    // user is neither owner nor editor calls onNoWriteAccess() before the
    // loader; a folder of a shared vault that a non-owner would take out of it
    // calls onCannotLeaveSharedVault(), then the loader closes with the
    // indicator at success. Moved with synchronisation and rebuild; a move
    // between vaults not done at once goes to onMoveUnfinished(e) as for an
    // element (CredentialStories::storyMoveCredential).
    static QCoro::Task<> storyMoveFolder(FolderForDisplayPtr folder, AskTargetFolder pickTargetFolder,
                                         OnSuccess onNoWriteAccess, OnSuccess onCannotLeaveSharedVault,
                                         OnSuccess onSuccess, OnSuccess onError,
                                         OnTypedError onMoveUnfinished = nullptr);
    // After the confirmation, logs "storyShareFolder: folder=<name>,
    // folderID=<id>, parentID=<id>"; a personal vault asks the user's display
    // name (given the vault's name): none, or only blanks, ends the story
    // before the loader; the trimmed name is used. The folder and its content
    // become a shared vault named like it. Failures are reported, then the
    // system's own errors go to onUserError and any other to onError().
    static QCoro::Task<> storyShareFolder(FolderForDisplayPtr folder, AskConfirmation askConfirmation,
                                          AskMyName askMyName, OnSuccess onSuccess, OnTypedError onUserError,
                                          OnSuccess onError);
    // Logs "storyDeleteFolder: folderId=<id>, folderName=<name>", finds the
    // folder in the whole vault's tree (not found: failure); a one-time key at
    // any depth below it calls onTotpForbidden() and asks nothing; a folder in
    // a cycle of parents ends without a word; then the confirmation, and the
    // folder is deleted with everything below it (partners asked).
    static QCoro::Task<> storyDeleteFolder(FolderForDisplayPtr folder, OnSuccess onTotpForbidden,
                                           AskConfirmation askConfirmation, OnSuccess onSuccess, OnSuccess onError);
};
