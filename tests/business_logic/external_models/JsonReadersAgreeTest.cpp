// Every reader of outside JSON texts, from parseJson to the quick readers of
// the vault contents, on texts with faults (alone or several together) and on
// texts that give a name twice: one error class per text whichever reader
// runs, or the same content with the same reports.
#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"
#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/LargeJsonText.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class ReadOutcome { Read, Syntax, NumberRange, Nesting, Type };

const char* outcomeName(ReadOutcome outcome) {
    switch (outcome) {
        case ReadOutcome::Read: return "read";
        case ReadOutcome::Syntax: return "malformed";
        case ReadOutcome::NumberRange: return "number out of range";
        case ReadOutcome::Nesting: return "nesting too deep";
        case ReadOutcome::Type: return "type error";
    }
    return "?";
}

// What one reader made of a text: its error, or what it read (in a form
// common to its family) and the reports it made, sorted (the tree readers
// read a content's parts in another order than the text's).
struct Reading {
    ReadOutcome outcome = ReadOutcome::Read;
    std::string key;  // of a type error
    std::string content;
    std::vector<QString> reports;
};

// The readers of one kind of content: they read a text alike. The On-Demand
// walk reads object roots only, and reads them as the tree readers do.
enum class ReaderFamily { Tree, ObjectTree, Personal, Pro };

struct Reader {
    const char* name;
    ReaderFamily family;
    // Reads the text into content; nullopt when the reader does not take this text.
    std::function<std::optional<std::string>(const std::string& text)> read;
};

std::string paddedCopy(const std::string& text) { return text + std::string(RawProVaultContent::kTextPadding, ' '); }

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"parseJson", ReaderFamily::Tree, [](const std::string& text) { return compactJson(parseJson(text)); }},
        {"parseLargeJsonText", ReaderFamily::Tree,
         [](const std::string& text) { return compactJson(parseLargeJsonText(std::string_view(text))); }},
        {"parseLargeJsonText (decoded text)", ReaderFamily::Tree,
         [](const std::string& text) -> std::optional<std::string> {
             const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
             if (decoded.toStdString() != text) return std::nullopt;  // only well-formed UTF-8 decodes
             return compactJson(parseLargeJsonText(QStringView(decoded)));
         }},
        {"On-Demand walk", ReaderFamily::ObjectTree,
         [](const std::string& text) {
             JsonOnDemand json(text);
             JsonOnDemand::Object root = json.rootObject();
             Json tree = json.buildObject(root, 1);
             json.finish();
             return compactJson(tree);
         }},
        {"personal shared vault (tree)", ReaderFamily::Personal,
         [](const std::string& text) {
             const RawPersoSharedVaultContent c = RawPersoSharedVaultContent::fromJson(parseJson(text));
             return logAndQueueText(c.eventList, c.eventQueue);
         }},
        {"personal shared vault", ReaderFamily::Personal,
         [](const std::string& text) {
             const RawPersoSharedVaultContent c = RawPersoSharedVaultContent::fromJsonString(text);
             return logAndQueueText(c.eventList, c.eventQueue);
         }},
        {"personal vault", ReaderFamily::Personal,
         [](const std::string& text) {
             const RawPersoVaultContent c = RawPersoVaultContent::fromJsonString(text);
             return logAndQueueText(c.eventList, c.eventQueue);
         }},
        {"personal vault, in place (unlock)", ReaderFamily::Personal,
         [](const std::string& text) {
             const std::string padded = paddedCopy(text);
             JsonOnDemand json(std::string_view(padded.data(), text.size()), JsonOnDemand::InPlace{});
             const RawPersoVaultContent c = PersoContentReader::readVault(json);
             return logAndQueueText(c.eventList, c.eventQueue);
         }},
        {"Pro vault (tree)", ReaderFamily::Pro,
         [](const std::string& text) { return RawProVaultContent::fromJson(parseJson(text)).toCompactText(); }},
        {"Pro vault", ReaderFamily::Pro,
         [](const std::string& text) { return RawProVaultContent::fromJsonString(text).toCompactText(); }},
        {"Pro vault, in place", ReaderFamily::Pro,
         [](const std::string& text) {
             const std::string padded = paddedCopy(text);
             return RawProVaultContent::fromPaddedJsonString(std::string_view(padded.data(), text.size())).toCompactText();
         }},
    };
    return all;
}

// The reader run on a thread of its own, so that the read is the thread's
// first (its parsers and scratch buffers not allocated yet).
std::optional<Reading> readOnNewThread(const Reader& reader, const std::string& text) {
    std::optional<Reading> reading;
    std::thread([&] {
        ScopedRecordingReporter reporter;
        Reading r;
        try {
            const std::optional<std::string> content = reader.read(text);
            if (!content) return;
            r.content = *content;
        } catch (const JsonSyntaxError&) {
            r.outcome = ReadOutcome::Syntax;
        } catch (const JsonTypeError& e) {
            r.outcome = ReadOutcome::Type;
            r.key = e.key();
        } catch (const JsonFormatError& e) {
            const std::string message = e.what();
            if (message.find("number out of range") != std::string::npos) {
                r.outcome = ReadOutcome::NumberRange;
            } else if (message.find("nesting too deep") != std::string::npos) {
                r.outcome = ReadOutcome::Nesting;
            } else {
                r.outcome = ReadOutcome::Type;  // a content's own format rule
                r.key = "format error at " + e.key();
            }
        }
        for (const auto& report : reporter->reports) r.reports.push_back(report.context + ": " + report.message);
        std::sort(r.reports.begin(), r.reports.end());
        reading = std::move(r);
    }).join();
    return reading;
}

struct ReadersCase {
    const char* label;
    std::string text;
    ReadOutcome expected;        // of parseJson; the content readers may add a type error to a read
    int personalReports = -1;    // when the personal readers read it: the reports they make
};

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(JsonReaders, OneErrorClassPerTextOrOneReading) {
    using enum ReadOutcome;
    const std::string badUtf8 = "\xFF";
    const std::string tooDeep(kMaxJsonDepth + 1, '[');
    const std::string later = R"({"T":"later"})";  // an event of a newer version: one report
    const std::string folderDeletion = R"({"elId":"a","T":"deleteFolder"})";
    const std::vector<ReadersCase> cases = {
        // An empty text, the thread's first.
        {"empty", "", Syntax},
        {"blanks", " \n", Syntax},
        // Text after a NUL byte.
        {"{} NUL x", std::string("{}\0x", 4), Syntax},
        {"log NUL", std::string(R"({"eventList":{}})") + '\0', Syntax},
        {"NUL before the value", std::string("\0{}", 3), Syntax},
        // A root that is no object, then a fault.
        {"string then a letter", R"("a"x)", Syntax},
        {"string then blanks", "\"a\" \n", Read},
        {"array holding a bad literal", "[tru]", Syntax},
        {"array then a letter", "[1] x", Syntax},
        {"array holding a number beyond a double", "[1,1e400]", NumberRange},
        {"number then a letter", "5 x", Syntax},
        // Several faults: parseJson's order whatever each reader meets first.
        {"too deep then bad UTF-8", tooDeep + badUtf8, Nesting},
        {"too deep in an object then bad UTF-8", R"({"x":)" + tooDeep + badUtf8, Nesting},
        {"bad UTF-8 then too deep", R"({"s":")" + badUtf8 + R"(","x":)" + nested(kMaxJsonDepth + 1) + "}", Nesting},
        {"too deep then a number beyond a double", tooDeep + "1e400", Nesting},
        {"number beyond a double then bad UTF-8", "1e400" + badUtf8, NumberRange},
        {"member beyond a double then bad UTF-8", R"({"a":1e400,"b":")" + badUtf8 + R"("})", NumberRange},
        {"bad UTF-8 then a member beyond a double", R"({"b":")" + badUtf8 + R"(","a":1e400})", Syntax},
        {"member beyond a double then a bad literal", R"({"a":1e400,"b":tru})", NumberRange},
        {"bad literal then a member beyond a double", R"({"b":tru,"a":1e400})", Syntax},
        {"member beyond a double then a control character", "{\"a\":1e400,\"b\":\"\x01\"}", NumberRange},
        {"event beyond a double then bad UTF-8", R"({"eventList":{"1":{"T":"later","n":1e400}},"x":")" + badUtf8 + "\"}", NumberRange},
        {"just under the cap", R"({"x":)" + nested(kMaxJsonDepth - 1) + "}", Read, 0},
        // Names given twice: the last value only is read, and reported on.
        {"log twice", R"({"eventList":{"1":)" + later + R"(},"eventList":{"1":)" + later + "}}", Read, 1},
        {"log twice, the last one empty", R"({"eventList":{"x":5},"eventList":{}})", Read, 0},
        {"log twice, the first of another type", R"({"eventList":[5],"eventList":{"x":5}})", Read, 1},
        {"log twice, one name escaped", R"({"event\u004cist":{"1":)" + later + R"(},"eventList":{"1":)" + later + "}}", Read, 1},
        {"queue twice", R"({"eventQueue":[)" + later + R"(],"eventQueue":[)" + later + "]}", Read, 1},
        {"queue twice, the last one empty", R"({"eventQueue":[)" + later + R"(,5],"eventQueue":[]})", Read, 0},
        {"log index twice", R"({"eventList":{"1":)" + later + R"(,"1":)" + later + "}}", Read, 1},
        {"log index twice, then a fine event", R"({"eventList":{"1":)" + later + R"(,"2":)" + folderDeletion + R"(,"1":)" + folderDeletion + "}}", Read, 0},
        {"log index twice, the last one no event", R"({"eventList":{"5":)" + folderDeletion + R"(,"5":5}})", Read, 1},
        {"log index twice, the first one no event", R"({"eventList":{"5":5,"5":)" + folderDeletion + "}}", Read, 0},
        {"log index twice, one escaped", R"({"eventList":{"1":)" + later + R"(,"\u0031":)" + later + "}}", Read, 1},
        {"log member no index twice", R"({"eventList":{"x":5,"2":)" + folderDeletion + R"(,"x":[]}})", Read, 1},
        {"two names of one index", R"({"eventList":{"7":)" + later + R"(,"07":)" + folderDeletion + "}}", Read, 1},
        {"log index twice, read by the walk", R"({"odd":"\ud800","eventList":{"1":)" + later + R"(,"1":)" + later + "}}", Read, 1},
        {"log twice, read by the walk", R"({"odd":"\ud800","eventList":{"1":)" + later + R"(},"eventList":{"2":)" + later + "}}", Read, 1},
        {"log going back", R"({"eventList":{"3":)" + folderDeletion + R"(,"1":)" + later + R"(,"2":)" + folderDeletion + "}}", Read, 1},
    };
    for (const ReadersCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<Reading> family[4];
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(reader.name);
            const std::optional<Reading> reading = readOnNewThread(reader, c.text);
            if (!reading) continue;
            if (c.expected != Read) {
                // Not JSON: the same error from every reader, and nothing reported.
                EXPECT_EQ(outcomeName(reading->outcome), std::string(outcomeName(c.expected)));
                EXPECT_TRUE(reading->reports.empty());
                continue;
            }
            if (reader.family == ReaderFamily::Tree) {
                EXPECT_EQ(reading->outcome, Read);
            }
            if (reader.family == ReaderFamily::Personal && c.personalReports >= 0) {
                EXPECT_EQ(reading->outcome, Read);
                EXPECT_EQ(static_cast<int>(reading->reports.size()), c.personalReports);
            }
            if (reader.family == ReaderFamily::ObjectTree) {
                const Reading& tree = *family[static_cast<int>(ReaderFamily::Tree)];
                if (tree.content.front() == '{') {
                    EXPECT_EQ(reading->outcome, Read);
                    EXPECT_EQ(reading->content, tree.content);
                } else {
                    EXPECT_EQ(reading->outcome, Type);
                    EXPECT_EQ(reading->key, "<root>");
                }
                continue;
            }
            // The readers of a family read it alike.
            std::optional<Reading>& first = family[static_cast<int>(reader.family)];
            if (!first) {
                first = reading;
                continue;
            }
            EXPECT_EQ(outcomeName(reading->outcome), std::string(outcomeName(first->outcome)));
            EXPECT_EQ(reading->key, first->key);
            EXPECT_EQ(reading->content, first->content);
            EXPECT_EQ(reading->reports, first->reports);
        }
    }
}
