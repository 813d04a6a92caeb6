#pragma once

// Small readers and answers shared by the route handlers of the fake Pro
// server and its companions (FakeProSharedVaults, FakeProShamir): lenient reads of a
// request body (a missing key or another type gives empty / none, as a server
// would refuse it later) and JSON answers.

#include "business_logic/services/foundation/Json.h"
#include "support/FakeHttpServer.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport::fakepro {

inline std::string text(const QString& value) { return value.toStdString(); }

// The text under key; empty when absent or not a text.
inline QString stringOf(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// Puts a plain ASCII text into target, widened into target's own buffer when
// that buffer is large enough and not shared: the megabytes of a vault
// replaced at every upload take no fresh memory.
inline void assignAsciiText(QString& target, QByteArrayView ascii) {
    const qsizetype size = ascii.size();
    if (!target.isDetached() || target.capacity() < size) {
        // Room for the text to grow a little at the next uploads.
        target = QString();
        target.reserve(size + size / 16);
    }
    target = QLatin1StringView(ascii);
}

// The text under key put into target (empty when absent or not a text); a
// plain ASCII text goes through assignAsciiText.
inline void assignTextOf(QString& target, const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        target = QString();
        return;
    }
    const std::string& utf8 = it->get_ref<const std::string&>();
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            target = QString::fromStdString(utf8);
            return;
        }
    }
    assignAsciiText(target, QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// Whether key holds a text.
inline bool hasText(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string();
}

// The JSON integer under key; none when absent or not an integer.
inline std::optional<int64_t> integerOf(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

inline FakeReply ok(const Json& answer = Json::object()) { return FakeReply::json(200, answer); }

inline FakeReply error(int status, const char* code) { return FakeReply::json(status, Json{{"error", code}}); }

}  // namespace testsupport::fakepro
