/*
 * Checks the path text built for a folder by following its parents through a flat list, across the
 * boundary of a shared vault. One fixed list holds plain chains, loops and a missing parent, and a
 * table gives the path due for each chosen identifier. A second test walks a very long chain.
 */
#include "business_logic/services/export/GeneratePath.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

FolderStatePtr pathFolder(const char* id, const char* name, const char* parent, bool isSharedVault = false) {
    return std::make_shared<const FolderState>(FolderState::Fields{
        QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(parent), isSharedVault});
}

struct PathCase {
    const char* parentID;
    const char* expected;
};

}  // namespace

TEST(GeneratePathTest, PathsOfAVaultAndOfItsSharedVault) {
    const std::vector<FolderStatePtr> folders = {
        pathFolder("3_1", "a/b", "0_0"),
        pathFolder("3_2", "c", "3_1"),
        pathFolder("3_3", "d", "3_2"),
        // Two folders naming each other as parent.
        pathFolder("3_4", "x", "3_5"),
        pathFolder("3_5", "y", "3_4"),
        // Its parent is not in the list.
        pathFolder("3_6", "orphan", "3_99"),
        // A shared vault's root under a folder of the vault, and inside it a loop.
        pathFolder("3_9/0_0", "Team", "3_1", true),
        pathFolder("3_9/1_1_1", "Docs", "3_9/0_0"),
        pathFolder("3_9/1_1_2", "p", "3_9/1_1_3"),
        pathFolder("3_9/1_1_3", "q", "3_9/1_1_2"),
        // A root caught in a loop with its own folder.
        pathFolder("4_9/0_0", "Loop", "4_9/1_1_1", true),
        pathFolder("4_9/1_1_1", "In", "4_9/0_0"),
    };
    // A slash inside a name becomes a backslash, so "/" is left as the separator: "a/b" holding
    // "c" gives a\b/c. A folder in a loop is placed straight under its vault's root, so 3_9/1_1_2
    // gives Team/p without q. A missing parent leaves an empty first part, as in "/orphan", while
    // an unknown identifier gives an empty path.
    const PathCase cases[] = {
        {"0_0", ""},
        {"9_9", ""},
        {"3_1", "a\\b"},
        {"3_2", "a\\b/c"},
        {"3_3", "a\\b/c/d"},
        {"3_4", "x"},
        {"3_5", "y"},
        {"3_6", "/orphan"},
        {"3_9/0_0", "a\\b/Team"},
        {"3_9/1_1_1", "a\\b/Team/Docs"},
        {"3_9/1_1_2", "a\\b/Team/p"},
        {"4_9/1_1_1", "Loop/In"},
        {"4_9/0_0", "Loop"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.parentID);
        EXPECT_EQ(generatePath(QString::fromUtf8(c.parentID), folders), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(generatePath(QStringLiteral("3_1"), {}), QString());
}

TEST(GeneratePathTest, ADeepChainDoesNotExhaustTheStack) {
    std::vector<FolderStatePtr> folders;
    QString parent = QStringLiteral("0_0");
    // Each folder names the one before it as parent, so after the loop parent holds the deepest
    // identifier.
    for (int i = 1; i <= 5000; ++i) {
        const QString id = QStringLiteral("1_%1").arg(i);
        folders.push_back(std::make_shared<const FolderState>(FolderState::Fields{id, QStringLiteral("f"), parent}));
        parent = id;
    }
    const QString path = generatePath(parent, folders);
    // 5000 names of one letter and 4999 separators make 9999 characters.
    EXPECT_EQ(path.size(), 5000 * 2 - 1);
}
