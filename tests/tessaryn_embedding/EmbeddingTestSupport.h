#pragma once

// Helpers for the tests of the embedding layer and the native plugins: bytes
// as hexadecimal text, a host end that sends raw messages and keeps the raw
// replies, GLib warnings captured for a scope, and a messenger that fails to
// deliver a set number of answers.

#include "tessaryn_embedding/tessaryn_embedding.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace embeddingtest {

inline std::string hexOf(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

inline QByteArray bytesOf(GBytes* bytes) {
    if (bytes == nullptr) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return QByteArray(data, static_cast<qsizetype>(size));
}

inline GBytes* newBytes(const QByteArray& bytes) { return g_bytes_new(bytes.constData(), static_cast<gsize>(bytes.size())); }

// The reply to a raw message, filled when it comes (it must outlive the answer).
struct RawReply {
    bool called = false;
    // Empty when no answer comes.
    std::optional<QByteArray> bytes;
};

inline void sendRawTo(FlBinaryMessenger* messenger, const char* channel, const QByteArray& message, RawReply& reply) {
    g_autoptr(GBytes) bytes = newBytes(message);
    fl_binary_messenger_send_on_channel(
        messenger, channel, bytes,
        [](GBytes* answer, gpointer data) {
            auto* r = static_cast<RawReply*>(data);
            r->called = true;
            if (answer != nullptr) r->bytes = bytesOf(answer);
        },
        &reply);
}

// Sends raw bytes on a channel whose handler answers at once (or never) and
// gives back the raw reply (none: no answer).
inline std::optional<QByteArray> sendRaw(FlBinaryMessenger* messenger, const char* channel, const QByteArray& message) {
    RawReply reply;
    sendRawTo(messenger, channel, message, reply);
    if (!reply.called) {
        ADD_FAILURE() << "the answer is still pending";
        return QByteArray("<pending>");
    }
    return reply.bytes;
}

// A method call as the standard codec writes it.
inline QByteArray encodeCall(const char* method, FlValue* args) {
    g_autoptr(FlStandardMethodCodec) codec = fl_standard_method_codec_new();
    g_autoptr(GBytes) bytes = fl_standard_method_codec_encode_method_call(codec, method, args, nullptr);
    return bytesOf(bytes);
}

// Captures what GLib logs without a domain (warnings and criticals) while alive.
class CapturedGLibLog {
public:
    CapturedGLibLog() { m_previous = g_log_set_default_handler(&CapturedGLibLog::handle, this); }
    ~CapturedGLibLog() { g_log_set_default_handler(m_previous, nullptr); }
    CapturedGLibLog(const CapturedGLibLog&) = delete;
    CapturedGLibLog& operator=(const CapturedGLibLog&) = delete;

    QStringList warnings;
    QStringList others;

private:
    static void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
        auto* self = static_cast<CapturedGLibLog*>(data);
        const QString text = QString::fromUtf8(message);
        if (domain == nullptr && (level & G_LOG_LEVEL_WARNING) != 0) self->warnings << text;
        else if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR)) != 0) self->others << text;
    }
    GLogFunc m_previous = nullptr;
};

}  // namespace embeddingtest

// A messenger whose next `failures` answers cannot be delivered.
G_BEGIN_DECLS
#define TEST_TYPE_FAILING_MESSENGER (test_failing_messenger_get_type())
G_DECLARE_FINAL_TYPE(TestFailingMessenger, test_failing_messenger, TEST, FAILING_MESSENGER, FlBinaryMessenger)
G_END_DECLS

TestFailingMessenger* test_failing_messenger_new(int failures);
