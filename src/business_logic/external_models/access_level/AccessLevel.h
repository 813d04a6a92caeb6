#pragma once

// A user's rights on a shared vault or one of its elements, from most to
// fewest: owner, editor, reader, blind. Readers see secrets; owners and editors
// also change them; blind users use an element without seeing its secrets.

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class AccessLevel {
public:
    enum class Kind { Owner, Editor, Reader, Blind };

    constexpr AccessLevel() = default;
    constexpr explicit AccessLevel(Kind kind) : m_kind(kind) {}

    // "owner", "editor", "reader" (exact); anything else, absent included, is blind.
    static AccessLevel fromName(const std::optional<QString>& name);

    constexpr Kind kind() const { return m_kind; }
    // "owner", "editor", "reader" or "blind": also the name the Pro server records use.
    QString toString() const;

    constexpr bool canSeeSecrets() const { return m_kind != Kind::Blind; }
    constexpr bool canUpdateSecrets() const { return m_kind == Kind::Owner || m_kind == Kind::Editor; }

    constexpr bool operator==(const AccessLevel&) const = default;

private:
    Kind m_kind = Kind::Blind;
};

inline constexpr AccessLevel OwnerAccess{AccessLevel::Kind::Owner};
inline constexpr AccessLevel EditorAccess{AccessLevel::Kind::Editor};
inline constexpr AccessLevel ReaderAccess{AccessLevel::Kind::Reader};
inline constexpr AccessLevel BlindAccess{AccessLevel::Kind::Blind};

// The hash of a level is the hash of its name.
template <>
struct std::hash<AccessLevel> {
    std::size_t operator()(const AccessLevel& level) const { return qHash(level.toString()); }
};
