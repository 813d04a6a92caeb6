/*
 * Provides a messenger that refuses a set number of responses, with a failure count kept per
 * instance, and then behaves like its parent class.
 */
#include "tessaryn_embedding/EmbeddingTestSupport.h"

struct _TestFailingMessenger {
    // GObject casts between the types, so the parent must stay the first member.
    FlBinaryMessenger parent_instance;
    int failures;
};

G_DEFINE_TYPE(TestFailingMessenger, test_failing_messenger, FL_TYPE_BINARY_MESSENGER)

namespace {

gboolean failingMessengerSendResponse(FlBinaryMessenger* messenger, FlBinaryMessengerResponseHandle* handle,
                                      GBytes* response, GError** error) {
    auto* self = TEST_FAILING_MESSENGER(messenger);
    // With failures at 2, the first two responses fail and the third reaches the parent.
    if (self->failures > 0) {
        --self->failures;
        g_set_error_literal(error, FL_MESSENGER_ERROR, FL_MESSENGER_ERROR_FAILED, "the host went away");
        return FALSE;
    }
    return FL_BINARY_MESSENGER_CLASS(test_failing_messenger_parent_class)->send_response(messenger, handle, response, error);
}

}  // namespace

static void test_failing_messenger_class_init(TestFailingMessengerClass* klass) {
    // Replacing this class slot routes responses through the countdown.
    FL_BINARY_MESSENGER_CLASS(klass)->send_response = failingMessengerSendResponse;
}

static void test_failing_messenger_init(TestFailingMessenger* self) { self->failures = 0; }

TestFailingMessenger* test_failing_messenger_new(int failures) {
    auto* self = TEST_FAILING_MESSENGER(g_object_new(TEST_TYPE_FAILING_MESSENGER, nullptr));
    self->failures = failures;
    return self;
}
