/*
 * Carries method calls both ways over one binary messenger. An outgoing call is encoded by
 * invokeMethod and sent with a heap context, which hostOnReply takes back to decode the reply and
 * run the callback. An incoming call reaches hostOnMethodCall, which starts the handler's task and
 * leaves the response to hostAnswerAfter, so the caller is answered even when the handler fails.
 * The C callbacks see raw pointers, so each reference taken for them is given back by hand.
 */
#include "app/HostMessenger.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "tessaryn_embedding/tessaryn_embedding.h"

#include <QCoroTask>

#include <memory>
#include <utility>

namespace {

// Crosses the C interface as the user data of one send. It holds its own codec reference, so a
// reply can be decoded without relying on the one HostMessenger owns.
struct HostReplyContext {
    FlStandardMethodCodec* codec;
    HostMessenger::AnswerCallback onAnswer;
};

// A null reply keeps the default NoAnswer, and one that cannot be decoded becomes an Error with a
// fixed text. A success whose value is not a string leaves text unset.
HostMessenger::Answer hostReadAnswer(FlStandardMethodCodec* codec, GBytes* reply) {
    HostMessenger::Answer answer;
    if (reply == nullptr) return answer;
    g_autoptr(GError) error = nullptr;
    g_autoptr(FlMethodResponse) response = fl_standard_method_codec_decode_response(codec, reply, &error);
    if (response == nullptr) {
        answer.kind = HostMessenger::Answer::Kind::Error;
        answer.text = QStringLiteral("malformed answer");
        return answer;
    }
    switch (fl_method_response_get_kind(response)) {
        case FL_METHOD_RESPONSE_SUCCESS: {
            answer.kind = HostMessenger::Answer::Kind::Success;
            FlValue* value = fl_method_response_get_value(response);
            if (fl_value_get_type(value) == FL_VALUE_TYPE_STRING) {
                // The explicit length keeps a string whole when it contains a zero byte.
                answer.text = QString::fromUtf8(fl_value_get_string(value),
                                                static_cast<qsizetype>(fl_value_get_length(value)));
            }
            break;
        }
        case FL_METHOD_RESPONSE_ERROR:
            answer.kind = HostMessenger::Answer::Kind::Error;
            answer.text = QString::fromUtf8(fl_method_response_get_error_code(response));
            break;
        case FL_METHOD_RESPONSE_NOT_IMPLEMENTED:
            answer.kind = HostMessenger::Answer::Kind::NotImplemented;
            break;
    }
    return answer;
}

void hostOnReply(GBytes* reply, gpointer userData) {
    // Takes ownership back from the send. The struct does not release its codec reference itself,
    // hence the unref below, which comes before the callback so that an exception there cannot
    // skip it.
    std::unique_ptr<HostReplyContext> context(static_cast<HostReplyContext*>(userData));
    const HostMessenger::Answer answer = hostReadAnswer(context->codec, reply);
    g_object_unref(context->codec);
    if (context->onAnswer) context->onAnswer(answer);
}

// Gives the C callback one stable pointer to the handler; the channel frees it through
// hostDeleteHandlerBox.
struct HostHandlerBox {
    TessarynPlatformChannel::MethodCallHandler handler;
};

void hostDeleteHandlerBox(gpointer data) { delete static_cast<HostHandlerBox*>(data); }

// Runs the handler, then answers the call with no result; holds the call until then.
QCoro::Task<> hostAnswerAfter(QCoro::Task<> handling, FlMethodCall* call, QString channel) {
    try {
        co_await std::move(handling);
    } catch (...) {
        // The failure is reported under the channel's name and stops here, so the response below
        // is still sent.
        reportException(std::current_exception(), channel);
    }
    g_autoptr(FlMethodResponse) response = fl_method_success_response_new(nullptr);
    g_autoptr(GError) error = nullptr;
    if (!fl_method_call_respond(call, response, &error)) {
        addLog(QStringLiteral("Failed to answer a method call on ") + channel + QStringLiteral(": ") +
               QString::fromUtf8(error->message));
    }
    g_object_unref(call);
}

void hostOnMethodCall(FlMethodChannel* channel, FlMethodCall* call, gpointer userData) {
    auto* box = static_cast<HostHandlerBox*>(userData);
    const QString channelName = QString::fromUtf8(fl_method_channel_get_name(channel));
    QCoro::Task<> handling;
    try {
        handling = box->handler(QString::fromUtf8(fl_method_call_get_name(call)));
    } catch (...) {
        reportException(std::current_exception(), channelName);
        // A handler that throws before returning a task gets an empty one in its place, so the
        // call is answered along the same path.
        handling = []() -> QCoro::Task<> { co_return; }();
    }
    // Started now; it holds its own reference to the call until it answers.
    hostAnswerAfter(std::move(handling), FL_METHOD_CALL(g_object_ref(call)), channelName);
}

}  // namespace

HostMessenger::HostMessenger() : m_messenger(fl_binary_messenger_new()), m_codec(fl_standard_method_codec_new()) {}

HostMessenger::~HostMessenger() {
    // Shutdown comes while the channels and the codec still exist; the messenger's own reference
    // is given up last.
    fl_binary_messenger_shutdown(m_messenger);
    for (FlMethodChannel* channel : m_channels) g_object_unref(channel);
    g_object_unref(m_codec);
    g_object_unref(m_messenger);
}

void HostMessenger::invokeMethod(const QString& channel, const QString& method, AnswerCallback onAnswer) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) message =
        fl_standard_method_codec_encode_method_call(m_codec, method.toUtf8().constData(), nullptr, &error);
    if (message == nullptr) {
        // Nothing was sent, so no reply will come: the callback gets its NoAnswer here, before
        // invokeMethod returns.
        if (onAnswer) onAnswer(Answer{});
        return;
    }
    // Ownership passes to hostOnReply with the send; nothing here may touch the context
    // afterwards.
    auto* context = new HostReplyContext{FL_STANDARD_METHOD_CODEC(g_object_ref(m_codec)), std::move(onAnswer)};
    fl_binary_messenger_send_on_channel(m_messenger, channel.toUtf8().constData(), message, hostOnReply, context);
}

void HostMessenger::setMethodCallHandler(const QString& channel, TessarynPlatformChannel::MethodCallHandler handler) {
    FlMethodChannel* methodChannel = fl_method_channel_new(m_messenger, channel.toUtf8().constData(), m_codec);
    fl_method_channel_set_method_call_handler(methodChannel, hostOnMethodCall, new HostHandlerBox{std::move(handler)},
                                              hostDeleteHandlerBox);
    // Keeps the reference until the destructor, also for a channel that a later handler of the
    // same name replaces.
    m_channels.push_back(methodChannel);
}
