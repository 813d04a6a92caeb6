#pragma once

// The e-mail addresses held by partner-site accounts (login suggestions).

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"

#include <QStringList>

#include <span>

namespace EmailExtractorExtension {

// Every non-empty address of the e-mail fields of the accounts' data, each once,
// in the order first met. Each data field must have a known "type" and a text
// "key", an e-mail field a "value" object with a text "address": anything else
// fails the whole call (ValueNotManagedException, JsonTypeError).
QStringList extractEmails(std::span<const ConnectorAccountStatePtr> accounts);

}  // namespace EmailExtractorExtension
