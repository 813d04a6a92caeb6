/*
 * Drives a method channel from the host end with raw messages and checks the raw replies, the
 * calls that reach the handler and the release of the handler's data. Two handlers share a probe
 * on the test's stack: one answers inside the call, the other keeps the call so that the test
 * decides when, or whether, it is answered.
 */
#include "tessaryn_embedding/EmbeddingTestSupport.h"

#include <gtest/gtest.h>

using embeddingtest::CapturedGLibLog;
using embeddingtest::encodeCall;
using embeddingtest::hexOf;
using embeddingtest::sendRaw;
using embeddingtest::sendRawTo;

namespace {

struct ChannelProbe {
    int calls = 0;
    int destroyed = 0;
    QByteArray lastMethod;
    FlMethodCall* kept = nullptr;
};

// Counts instead of freeing, since probes live on the stack; the count shows a missed release as 0
// and a double one as 2.
void channelProbeDestroy(gpointer data) { ++static_cast<ChannelProbe*>(data)->destroyed; }

// Answers every call with success "ok".
void channelProbeAnswer(FlMethodChannel*, FlMethodCall* call, gpointer data) {
    auto* probe = static_cast<ChannelProbe*>(data);
    ++probe->calls;
    probe->lastMethod = fl_method_call_get_name(call);
    g_autoptr(FlValue) ok = fl_value_new_string("ok");
    g_autoptr(FlMethodResponse) response = fl_method_success_response_new(ok);
    // Answering before the handler returns is what lets sendRaw find its reply, as it reports a
    // failure while an answer is pending.
    EXPECT_TRUE(fl_method_call_respond(call, response, nullptr));
}

// Keeps the call without answering.
void channelProbeKeep(FlMethodChannel*, FlMethodCall* call, gpointer data) {
    auto* probe = static_cast<ChannelProbe*>(data);
    ++probe->calls;
    // The extra reference keeps the call open after the handler returns. An earlier kept call is
    // overwritten without being released, so a test must clear it before sending another.
    probe->kept = FL_METHOD_CALL(g_object_ref(call));
}

class MethodChannelTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Shutdown needs a live messenger, so it comes before the fixture gives up its reference.
        fl_binary_messenger_shutdown(messenger);
        g_object_unref(codec);
        g_object_unref(messenger);
    }

    // The caller owns the returned channel and must unref it.
    FlMethodChannel* newChannel(const char* name = "test_channel") {
        return fl_method_channel_new(messenger, name, codec);
    }

    FlBinaryMessenger* messenger = fl_binary_messenger_new();
    FlStandardMethodCodec* codec = fl_standard_method_codec_new();
};

TEST_F(MethodChannelTest, ReplacingTheHandlerOrFinalisingTheChannelCallsTheDestroyNotifier) {
    ChannelProbe first;
    ChannelProbe second;
    FlMethodChannel* channel = newChannel();
    fl_method_channel_set_method_call_handler(channel, channelProbeAnswer, &first, channelProbeDestroy);
    // 00 marks success, 07 a string, 02 its length, and 6f 6b is "ok".
    EXPECT_EQ(hexOf(*sendRaw(messenger, "test_channel", encodeCall("m", nullptr))), "00 07 02 6f 6b");
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.destroyed, 0);

    fl_method_channel_set_method_call_handler(channel, channelProbeAnswer, &second, channelProbeDestroy);
    EXPECT_EQ(first.destroyed, 1);
    sendRaw(messenger, "test_channel", encodeCall("m", nullptr));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);

    // This drops the test's reference, and the notifier must have run by the time the call
    // returns.
    g_object_unref(channel);
    EXPECT_EQ(second.destroyed, 1);
    EXPECT_EQ(first.destroyed, 1);
    // The finalised channel no longer takes calls.
    EXPECT_EQ(sendRaw(messenger, "test_channel", encodeCall("m", nullptr)), std::nullopt);
}

TEST_F(MethodChannelTest, TheHostDroppingTheChannelReleasesItsHandler) {
    ChannelProbe probe;
    FlMethodChannel* channel = newChannel();
    fl_method_channel_set_method_call_handler(channel, channelProbeAnswer, &probe, channelProbeDestroy);
    // Clears the registration on the messenger itself, behind the channel's back; the channel must
    // still release its handler data.
    fl_binary_messenger_set_message_handler_on_channel(messenger, "test_channel", nullptr, nullptr, nullptr);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(sendRaw(messenger, "test_channel", encodeCall("m", nullptr)), std::nullopt);
    g_object_unref(channel);
    // The handler went with the registration, so finalising the channel must not notify a second
    // time.
    EXPECT_EQ(probe.destroyed, 1);
}

TEST_F(MethodChannelTest, ACallIsAnsweredOnceAndAnUnansweredCallTellsTheSenderThereIsNoAnswer) {
    ChannelProbe probe;
    FlMethodChannel* channel = newChannel();
    fl_method_channel_set_method_call_handler(channel, channelProbeKeep, &probe, nullptr);

    embeddingtest::RawReply later;
    sendRawTo(messenger, "test_channel", encodeCall("later", nullptr), later);
    EXPECT_FALSE(later.called);
    ASSERT_NE(probe.kept, nullptr);
    g_autoptr(FlMethodResponse) response = fl_method_success_response_new(nullptr);
    EXPECT_TRUE(fl_method_call_respond(probe.kept, response, nullptr));
    EXPECT_TRUE(later.called);
    // The first 00 is the success envelope, the second the null result.
    EXPECT_EQ(later.bytes, QByteArray::fromHex("0000"));
    g_autoptr(GError) error = nullptr;
    // The call is still alive through the kept reference, so a second response is refused with an
    // error rather than sent.
    EXPECT_FALSE(fl_method_call_respond(probe.kept, response, &error));
    EXPECT_TRUE(g_error_matches(error, FL_MESSENGER_ERROR, FL_MESSENGER_ERROR_ALREADY_RESPONDED));
    // Also resets the pointer, so that the next kept call does not overwrite a held reference.
    g_clear_object(&probe.kept);

    // Dropped without an answer: the sender hears there is none.
    embeddingtest::RawReply dropped;
    sendRawTo(messenger, "test_channel", encodeCall("dropped", nullptr), dropped);
    EXPECT_FALSE(dropped.called);
    // Gives up the last reference to the unanswered call, which sends the empty answer before this
    // line returns.
    g_clear_object(&probe.kept);
    EXPECT_TRUE(dropped.called);
    EXPECT_EQ(dropped.bytes, std::nullopt);
    g_object_unref(channel);
}

TEST_F(MethodChannelTest, AMalformedCallOrAChannelWithoutHandlerIsAnsweredNotImplemented) {
    FlMethodChannel* channel = newChannel();
    // An empty reply means not implemented and differs from no reply at all, which would be
    // nullopt.
    EXPECT_EQ(*sendRaw(messenger, "test_channel", encodeCall("m", nullptr)), QByteArray());

    ChannelProbe probe;
    fl_method_channel_set_method_call_handler(channel, channelProbeAnswer, &probe, nullptr);
    CapturedGLibLog log;
    // A string of length 1 whose byte is missing, so the method name cannot be read and the
    // handler must not run.
    EXPECT_EQ(*sendRaw(messenger, "test_channel", QByteArray::fromHex("0701")), QByteArray());
    EXPECT_EQ(probe.calls, 0);
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].startsWith(QStringLiteral("Failed to decode method call on test_channel: ")));
    // Nobody on the channel: no answer.
    EXPECT_EQ(sendRaw(messenger, "other_channel", encodeCall("m", nullptr)), std::nullopt);
    g_object_unref(channel);
}

}  // namespace
