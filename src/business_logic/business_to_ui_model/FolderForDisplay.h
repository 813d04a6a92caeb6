#pragma once

// A folder as one row of the folder tree shows it, with its counts. Compares by
// value (exact class required) on every field, childrenFolderIds in order.

#include "business_logic/business_to_ui_model/FolderState.h"

#include <QStringList>

#include <cstdint>

class FolderForDisplay : public FolderState {
public:
    struct Fields {
        QString id;
        QString name;
        QString parentID;
        bool isSharedVault = false;
        int64_t elementCount = 0;
        int64_t listItemCount = 0;
        // Depth-first order.
        QStringList childrenFolderIds;
        // Attaching this folder would close a cycle of parents.
        bool isCyclic = false;
    };

    explicit FolderForDisplay(Fields fields);

    int64_t elementCount() const { return m_elementCount; }
    int64_t listItemCount() const { return m_listItemCount; }
    const QStringList& childrenFolderIds() const { return m_childrenFolderIds; }
    bool isCyclic() const { return m_isCyclic; }

    bool equals(const CredentialElementState& other) const override;
    std::size_t hash() const override;
    QString toString() const override;

    bool operator==(const FolderForDisplay& other) const { return equals(other); }

private:
    int64_t m_elementCount;
    int64_t m_listItemCount;
    QStringList m_childrenFolderIds;
    bool m_isCyclic;
};

template <>
struct std::hash<FolderForDisplay> {
    std::size_t operator()(const FolderForDisplay& f) const { return f.hash(); }
};
