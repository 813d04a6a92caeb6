#pragma once

// One field a partner's sign-up button asks for, and the button's configuration.
// ButtonFieldDeclaration JSON: {"type", "key", "mandatory"} ("mandatory" null
// when absent). ButtonConfig JSON: {"fields", "generalConfigVersion",
// "forceFormDisplay", "disableAccountCreation"}; read only.

#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/services/foundation/Json.h"

#include <optional>
#include <string_view>
#include <vector>

struct ButtonFieldDeclaration {
    RequestableField type = RequestableField::firstname;
    QString key;
    std::optional<bool> mandatory;

    bool operator==(const ButtonFieldDeclaration&) const = default;

    static ButtonFieldDeclaration fromJson(const Json& map);
    Json toJson() const;
    QString toString() const;
};

struct ButtonConfig {
    std::vector<ButtonFieldDeclaration> fields;
    QString generalConfigVersion;
    std::optional<bool> forceFormDisplay;
    std::optional<bool> disableAccountCreation;

    bool operator==(const ButtonConfig&) const = default;

    // The answer's body as a JSON text.
    static ButtonConfig fromJson(std::string_view body);
    static ButtonConfig fromMap(const Json& map);
    QString toString() const;
};
