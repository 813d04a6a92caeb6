/*
 * Gives each kind of folder change its own record, whose tag selects it when JSON is read and
 * whose field list drives the codec. Changing a tag makes JSON written under the old one
 * unreadable to TessarynEvent::fromJson.
 */
#pragma once

// Events of folders. A folder's creation carries no date.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

struct FolderCreationEvent {
    static constexpr std::string_view tag = "createFolder";
    QString elId;
    QString name;
    QString parentID;
    static constexpr auto fields() {
        using E = FolderCreationEvent;
        return std::tuple{field("elId", &E::elId), field("name", &E::name), field("parentID", &E::parentID)};
    }
    bool operator==(const FolderCreationEvent&) const = default;
};

TESSARYN_DELETION_EVENT(FolderDeletionEvent, "deleteFolder");
TESSARYN_NAME_EDITION_EVENT(FolderEditionEvent, "editFolder");
TESSARYN_MOVE_EVENT(FolderMoveEvent, "moveFolder");
