#pragma once

// The fake of the vault creation screens' stories: the personal vault names
// taken are `personalNames`.

#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"

#include <QStringList>

class RecordingVaultCreationStories final : public VaultCreationStories {
public:
    bool isVaultNameTaken(const QString& name) override { return personalNames.contains(name); }

    QStringList personalNames;
};
