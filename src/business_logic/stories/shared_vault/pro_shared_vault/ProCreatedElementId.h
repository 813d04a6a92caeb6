#pragma once

// The identifier a creation event gives its new element (an internet account,
// secure code, folder, connector account, IBAN or credit card); none for every
// other kind. The replays of queued edits over a server's newer content give
// these elements the next free identifiers.
//
// Also how an upload that got no answer is found in a server's content (by
// the elements it created), and the names of the elements edits are about.

#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

std::optional<QString> proCreatedElementId(const TessarynEvent& event);

// The deletion that takes back what a creation of an account, secure code,
// connector account or folder made (none for every other kind): a creation
// taken back out of a queue after its synchronisation had already applied it
// to the local content.
std::optional<TessarynEvent> proDeletionUndoing(const TessarynEvent& creation);

// The event with every element or parent identifier found in the renaming
// (compared by its part after the last "/") replaced by its new identifier, the
// part before kept. Used on edits queued while a replay's upload was waiting.
TessarynEvent proRenamedEvent(const TessarynEvent& event, const QHash<QString, QString>& renaming);

// Whether the server's content holds what an upload that got no answer
// carried: every element its creations made (under the id the upload gave
// each, through `renaming` when it was a replay) is there with the very values
// `uploaded` gave it, whatever else the content holds or lost meanwhile. False
// when the upload made no element it still held: nothing tells it apart.
bool proUploadCreationsFoundIn(const RawProVaultContent& server, const RawProVaultContent& uploaded,
                               std::span<const TessarynEvent> carried, const IdRemapping& renaming = {});
bool proUploadCreationsFoundIn(const RawProSharedVaultContent& server, const RawProSharedVaultContent& uploaded,
                               std::span<const TessarynEvent> carried, const IdRemapping& renaming = {});

// The names of the elements the events are about, in order, each once: as the
// server's content holds them, else as the local content does (an element
// they created); an element neither holds is left out.
QStringList proEditedElementNames(const RawProSharedVaultContent& server, const RawProSharedVaultContent& local,
                                  const std::vector<TessarynEvent>& events);
