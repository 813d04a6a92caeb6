#pragma once

// Building the folder tree met a folder that would close a cycle (reported, not thrown).

#include "business_logic/business_state/exceptions/TessarynException.h"

class FolderCycleException final : public UserException {
public:
    // folder: the folder's name, or its identifier when no name is found.
    explicit FolderCycleException(QString folder)
        : UserException(QStringLiteral("FolderCycleException with folder ") + folder), m_folder(std::move(folder)) {}
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};
