#pragma once

// The checks of the vault creation forms.
//
// vaultNameError: none when the name may be used; "This field is required"
// for an empty or absent name; `Name "<name>" is already used.` when a
// personal vault has exactly that name (VaultCreationStories; Pro vaults and other letter cases do
// not count). The name is taken as typed, spaces included.
//
// transferCodeError: none for three parts joined by "-", each of exactly 8
// user-perceived characters; "This field is required" when empty, "Wrong
// format" otherwise.
//
// vaultNameField: the options of the vault name field of the creation forms:
// "Name of your vault", hint "E.g. Alice", sentence case, checked by
// vaultNameError from the first edit (the form sets its Enter action).

#include "gui/widgets/TextFields.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

class VaultCreationRules {
    Q_DECLARE_TR_FUNCTIONS(VaultCreationRules)
public:
    static std::optional<QString> vaultNameError(const std::optional<QString>& name);
    static std::optional<QString> transferCodeError(const QString& code);
    static QString nameAlreadyUsed(const QString& name);
    static TextFieldOptions vaultNameField();
};
