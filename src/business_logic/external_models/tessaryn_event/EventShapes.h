/*
 * Generates event structs from macros, so that kinds of one shape cannot drift apart. An expansion
 * gives a distinct type with its tag, members, field table and memberwise equality, and EventCodec
 * does the rest from the table. Where a macro takes a member name, the JSON key is that name
 * turned into text: TESSARYN_SINGLE_FIELD_EVENT with index gives the key "index", so renaming the
 * member changes the stored format. The bodies end without a semicolon, which the place of use
 * supplies. Inside a body, a // comment would swallow the lines joined to it by backslashes.
 */
#pragma once

// The four shapes shared by the item kinds; events of one shape write exactly
// the same keys in the same order and differ only in their tag.
//   deletion       elId                  "elId", "T"
//   name edition   elId, name, date      "elId", "name", "date", "T"
//   note edition   elId, note?, date     "elId", "note", "date", "T"   (note secret, optional)
//   move           elId, parentID, date  "elId", "parentID", "date", "T"

#include "business_logic/external_models/tessaryn_event/EventFields.h"

// Has no date, unlike the three shapes below, so two deletions of the same element compare equal.
// For example, TESSARYN_DELETION_EVENT(ConnectorAccountDeletionEvent, "deleteConnectorAccount")
// with elId "a1" is written as {"elId": "a1", "T": "deleteConnectorAccount"}. Tag has to be a
// string literal or another constant expression, since it initialises a constexpr string_view that
// does not own its characters.
#define TESSARYN_DELETION_EVENT(Name, Tag)                                                       \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        QString elId;                                                                            \
        static constexpr auto fields() { return std::tuple{field("elId", &Name::elId)}; }        \
        bool operator==(const Name&) const = default;                                            \
    }

// All three fields are required, so an event with a missing or null name cannot be read. The name
// is declared with field and so appears in clear in log texts; a kind whose name must stay hidden
// cannot use this shape. elId and name are both texts: pairing a key with the wrong member in the
// table would compile, and would exchange the two values in the JSON without any error.
#define TESSARYN_NAME_EDITION_EVENT(Name, Tag)                                                   \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        QString elId;                                                                            \
        QString name;                                                                            \
        DateTimeValue date;                                                                      \
        static constexpr auto fields() {                                                         \
            return std::tuple{field("elId", &Name::elId), field("name", &Name::name),            \
                              field("date", &Name::date)};                                       \
        }                                                                                        \
        bool operator==(const Name&) const = default;                                            \
    }

// The note is the only field that may be absent. A missing "note" key and a null one both read as
// nullopt, and both are written back as "note": null, so an event read without the key gains it
// when it is written again. Log texts show "***" for a present note and "null" for an absent one;
// this rests on secretField, as plain field would print the note itself. An empty note that is
// present is still a different value from an absent one, in equality as well as in JSON.
#define TESSARYN_NOTE_EDITION_EVENT(Name, Tag)                                                   \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        QString elId;                                                                            \
        std::optional<QString> note;                                                             \
        DateTimeValue date;                                                                      \
        static constexpr auto fields() {                                                         \
            return std::tuple{field("elId", &Name::elId), secretField("note", &Name::note),      \
                              field("date", &Name::date)};                                       \
        }                                                                                        \
        bool operator==(const Name&) const = default;                                            \
    }

// Names the element and its parent, both required texts, so a null parentID is refused on reading.
// The event holds only the new parentID and not the former one. With elId "a1" and parentID "f2",
// the JSON has "elId": "a1" and "parentID": "f2", followed by the date and the tag. The order of
// the members matters to code that fills the struct by position, and the order of the table sets
// the order of writing and hashing; keep the two alike.
#define TESSARYN_MOVE_EVENT(Name, Tag)                                                           \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        QString elId;                                                                            \
        QString parentID;                                                                        \
        DateTimeValue date;                                                                      \
        static constexpr auto fields() {                                                         \
            return std::tuple{field("elId", &Name::elId), field("parentID", &Name::parentID),    \
                              field("date", &Name::date)};                                       \
        }                                                                                        \
        bool operator==(const Name&) const = default;                                            \
    }

// Kinds without fields: only "T" is written.
#define TESSARYN_EMPTY_EVENT(Name, Tag)                                                          \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        static constexpr auto fields() { return std::tuple{}; }                                  \
        bool operator==(const Name&) const = default;                                            \
    }

// Kinds of two required texts, the first shown in text forms; SecondKind is
// field or secretField.
#define TESSARYN_TWO_TEXT_EVENT(Name, Tag, First, Second, SecondKind)                            \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        QString First;                                                                           \
        QString Second;                                                                          \
        static constexpr auto fields() {                                                         \
            return std::tuple{field(#First, &Name::First), SecondKind(#Second, &Name::Second)};  \
        }                                                                                        \
        bool operator==(const Name&) const = default;                                            \
    }

// Kinds whose only field is one value ("idx" of the recipient events, the
// relationship of most contact events). Kind is field or secretField.
#define TESSARYN_SINGLE_FIELD_EVENT(Name, Tag, Type, Member, Kind)                               \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        Type Member;                                                                             \
        static constexpr auto fields() { return std::tuple{Kind(#Member, &Name::Member)}; }      \
        bool operator==(const Name&) const = default;                                            \
    }

// Edits of one field of an element: elId, the whole new value, date.
#define TESSARYN_FIELD_EDITION_EVENT(Name, Tag, Type, Member, Kind)                              \
    struct Name {                                                                                \
        static constexpr std::string_view tag = Tag;                                             \
        QString elId;                                                                            \
        Type Member;                                                                             \
        DateTimeValue date;                                                                      \
        static constexpr auto fields() {                                                         \
            return std::tuple{field("elId", &Name::elId), Kind(#Member, &Name::Member),          \
                              field("date", &Name::date)};                                       \
        }                                                                                        \
        bool operator==(const Name&) const = default;                                            \
    }
