/* Method channels over the binary messenger, the method calls they hand to
 * their handler, and method responses. */

#include "tessaryn_embedding/tessaryn_embedding.h"

/* ---- Responses ------------------------------------------------------- */

struct _FlMethodResponse {
  GObject parent_instance;
  FlMethodResponseKind kind;
  /* Owned by the response. NULL for a not-implemented response; a success or error without a value
     holds a null FlValue instead. */
  FlValue* value;
  /* The code and the message are set for error responses and stay NULL in the other kinds. */
  gchar* error_code;
  gchar* error_message;
};

G_DEFINE_FINAL_TYPE(FlMethodResponse, fl_method_response, G_TYPE_OBJECT)

static void method_response_finalize(GObject* object) {
  FlMethodResponse* self = FL_METHOD_RESPONSE(object);
  fl_value_unref(self->value);
  g_free(self->error_code);
  g_free(self->error_message);
  G_OBJECT_CLASS(fl_method_response_parent_class)->finalize(object);
}

static void fl_method_response_class_init(FlMethodResponseClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = method_response_finalize;
}

static void fl_method_response_init(FlMethodResponse* self) { (void)self; }

/* Takes over the caller's reference to value, so the constructors below pass in a new reference or
   a new value. */
static FlMethodResponse* method_response_new(FlMethodResponseKind kind, FlValue* value) {
  FlMethodResponse* self = g_object_new(FL_TYPE_METHOD_RESPONSE, NULL);
  self->kind = kind;
  self->value = value;
  return self;
}

FlMethodResponse* fl_method_success_response_new(FlValue* result) {
  /* The response takes its own reference, so the caller still has to release result. */
  return method_response_new(FL_METHOD_RESPONSE_SUCCESS, result != NULL ? fl_value_ref(result) : fl_value_new_null());
}

FlMethodResponse* fl_method_error_response_new(const gchar* code, const gchar* message, FlValue* details) {
  g_return_val_if_fail(code != NULL, NULL);
  FlMethodResponse* self =
      method_response_new(FL_METHOD_RESPONSE_ERROR, details != NULL ? fl_value_ref(details) : fl_value_new_null());
  self->error_code = g_strdup(code);
  /* g_strdup turns NULL into NULL, so a missing message stays missing and the codec writes it as a
     null value. */
  self->error_message = g_strdup(message);
  return self;
}

FlMethodResponse* fl_method_not_implemented_response_new(void) {
  return method_response_new(FL_METHOD_RESPONSE_NOT_IMPLEMENTED, NULL);
}

FlMethodResponseKind fl_method_response_get_kind(FlMethodResponse* self) {
  g_return_val_if_fail(FL_IS_METHOD_RESPONSE(self), FL_METHOD_RESPONSE_NOT_IMPLEMENTED);
  return self->kind;
}

FlValue* fl_method_response_get_value(FlMethodResponse* self) {
  g_return_val_if_fail(FL_IS_METHOD_RESPONSE(self), NULL);
  return self->value;
}

const gchar* fl_method_response_get_error_code(FlMethodResponse* self) {
  g_return_val_if_fail(FL_IS_METHOD_RESPONSE(self), NULL);
  return self->error_code;
}

const gchar* fl_method_response_get_error_message(FlMethodResponse* self) {
  g_return_val_if_fail(FL_IS_METHOD_RESPONSE(self), NULL);
  return self->error_message;
}

/* ---- Channels -------------------------------------------------------- */

struct _FlMethodChannel {
  GObject parent_instance;
  /* Held so that dispose can still take the channel's handler out of the messenger. */
  FlBinaryMessenger* messenger;
  FlStandardMethodCodec* codec;
  gchar* name;
  /* Whether the messenger still routes the channel's name to this channel. */
  gboolean attached;
  FlMethodChannelMethodCallHandler handler;
  gpointer handler_data;
  /* Releases handler_data when the handler is replaced, the messenger drops the channel, or the
     channel is disposed. */
  GDestroyNotify handler_destroy;
};

G_DEFINE_FINAL_TYPE(FlMethodChannel, fl_method_channel, G_TYPE_OBJECT)

/* ---- Calls ----------------------------------------------------------- */

struct _FlMethodCall {
  GObject parent_instance;
  gchar* name;
  FlValue* args;
  /* Keeps the channel, and with it the codec and the messenger, reachable for a call that is
     answered later. */
  FlMethodChannel* channel;
  /* Held so that the handler may keep the call and answer after it has returned. */
  FlBinaryMessengerResponseHandle* response_handle;
};

G_DEFINE_FINAL_TYPE(FlMethodCall, fl_method_call, G_TYPE_OBJECT)

static void method_call_dispose(GObject* object) {
  FlMethodCall* self = FL_METHOD_CALL(object);
  /* If this was the last reference to an unanswered handle, the sender's callback runs with NULL
     here, while the channel is still held. */
  g_clear_object(&self->response_handle);
  g_clear_object(&self->channel);
  G_OBJECT_CLASS(fl_method_call_parent_class)->dispose(object);
}

static void method_call_finalize(GObject* object) {
  FlMethodCall* self = FL_METHOD_CALL(object);
  g_free(self->name);
  fl_value_unref(self->args);
  G_OBJECT_CLASS(fl_method_call_parent_class)->finalize(object);
}

static void fl_method_call_class_init(FlMethodCallClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = method_call_dispose;
  G_OBJECT_CLASS(klass)->finalize = method_call_finalize;
}

static void fl_method_call_init(FlMethodCall* self) { (void)self; }

const gchar* fl_method_call_get_name(FlMethodCall* self) {
  g_return_val_if_fail(FL_IS_METHOD_CALL(self), NULL);
  return self->name;
}

FlValue* fl_method_call_get_args(FlMethodCall* self) {
  g_return_val_if_fail(FL_IS_METHOD_CALL(self), NULL);
  return self->args;
}

gboolean fl_method_call_respond(FlMethodCall* self, FlMethodResponse* response, GError** error) {
  g_return_val_if_fail(FL_IS_METHOD_CALL(self), FALSE);
  g_return_val_if_fail(FL_IS_METHOD_RESPONSE(response), FALSE);
  /* The handle is NULL once the call has been disposed. */
  if (self->response_handle == NULL) {
    g_set_error_literal(error, FL_MESSENGER_ERROR, FL_MESSENGER_ERROR_FAILED, "the method call is gone");
    return FALSE;
  }
  g_autoptr(GBytes) bytes = fl_standard_method_codec_encode_response(self->channel->codec, response, error);
  /* Nothing has been sent at this point, so the call is still unanswered and the handler may
     respond again with another value. */
  if (bytes == NULL) return FALSE;
  /* A second response to the same call fails here with the already-responded error. */
  return fl_binary_messenger_send_response(self->channel->messenger, self->response_handle, bytes, error);
}

/* ---- Channels, continued --------------------------------------------- */

/* Runs the handler's destroy notifier after taking it out of the channel. */
static void channel_clear_handler(FlMethodChannel* self) {
  /* The local copies let the notifier set a new handler or come back to this function: the fields
     are NULL by then, so data is not released twice. */
  GDestroyNotify destroy = self->handler_destroy;
  gpointer data = self->handler_data;
  self->handler = NULL;
  self->handler_data = NULL;
  self->handler_destroy = NULL;
  /* Nothing of self may be touched after this, since data can hold the last reference to the
     channel, as it does in the plugin. */
  if (destroy != NULL) destroy(data);
}

static void channel_answer_not_implemented(FlMethodChannel* self, FlBinaryMessengerResponseHandle* handle) {
  g_autoptr(GError) error = NULL;
  /* Zero bytes are what fl_standard_method_codec_decode_response reads as not implemented. */
  g_autoptr(GBytes) empty = g_bytes_new(NULL, 0);
  if (!fl_binary_messenger_send_response(self->messenger, handle, empty, &error)) {
    g_warning("Failed to send method call response: %s", error->message);
  }
}

static void channel_on_message(FlBinaryMessenger* messenger, const gchar* channel_name, GBytes* message,
                               FlBinaryMessengerResponseHandle* response_handle, gpointer user_data) {
  (void)messenger;
  (void)channel_name;
  FlMethodChannel* self = FL_METHOD_CHANNEL(user_data);
  g_autoptr(GError) error = NULL;
  gchar* name = NULL;
  FlValue* args = NULL;
  /* On failure the codec leaves name and args untouched, so there is nothing to free on that path. */
  if (!fl_standard_method_codec_decode_method_call(self->codec, message, &name, &args, &error)) {
    /* A malformed call is refused as not implemented; its bytes are not logged. */
    g_warning("Failed to decode method call on %s: %s", self->name, error->message);
    channel_answer_not_implemented(self, response_handle);
    return;
  }
  FlMethodCall* call = g_object_new(FL_TYPE_METHOD_CALL, NULL);
  /* The call takes over the decoded name and arguments and frees them in its finalize. */
  call->name = name;
  call->args = args;
  /* This reference also keeps self alive while the handler runs, even if the handler lets go of
     the channel. */
  call->channel = g_object_ref(self);
  call->response_handle = g_object_ref(response_handle);
  if (self->handler != NULL) {
    self->handler(self, call, self->handler_data);
  } else {
    /* Without a handler the sender gets its answer at once and does not wait. */
    channel_answer_not_implemented(self, response_handle);
  }
  /* When the handler neither answered nor kept a reference, the handle dies once the messenger
     releases it too, and the sender's callback gets NULL. */
  g_object_unref(call);
}

/* The messenger dropped this channel (its name was given another handler, or
 * the host shut the messenger down): the handler goes too. */
static void channel_on_detached(gpointer user_data) {
  FlMethodChannel* self = FL_METHOD_CHANNEL(user_data);
  /* Must come before the handler is cleared: that may dispose the channel, and dispose would
     otherwise remove a handler that now belongs to the name's new owner. */
  self->attached = FALSE;
  channel_clear_handler(self);
}

static void method_channel_dispose(GObject* object) {
  FlMethodChannel* self = FL_METHOD_CHANNEL(object);
  channel_clear_handler(self);
  if (self->attached) {
    /* Cleared ahead of the removal, which makes the messenger call channel_on_detached for this
       channel; that finds no handler left to release. */
    self->attached = FALSE;
    /* Needs the messenger and the name, so it stands before the messenger is released; the name
       lives until finalize. */
    fl_binary_messenger_set_message_handler_on_channel(self->messenger, self->name, NULL, NULL, NULL);
  }
  g_clear_object(&self->messenger);
  g_clear_object(&self->codec);
  G_OBJECT_CLASS(fl_method_channel_parent_class)->dispose(object);
}

static void method_channel_finalize(GObject* object) {
  g_free(FL_METHOD_CHANNEL(object)->name);
  G_OBJECT_CLASS(fl_method_channel_parent_class)->finalize(object);
}

static void fl_method_channel_class_init(FlMethodChannelClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = method_channel_dispose;
  G_OBJECT_CLASS(klass)->finalize = method_channel_finalize;
}

static void fl_method_channel_init(FlMethodChannel* self) { (void)self; }

FlMethodChannel* fl_method_channel_new(FlBinaryMessenger* messenger, const gchar* name, FlStandardMethodCodec* codec) {
  g_return_val_if_fail(FL_IS_BINARY_MESSENGER(messenger), NULL);
  g_return_val_if_fail(name != NULL, NULL);
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), NULL);
  FlMethodChannel* self = g_object_new(FL_TYPE_METHOD_CHANNEL, NULL);
  self->messenger = g_object_ref(messenger);
  self->codec = g_object_ref(codec);
  self->name = g_strdup(name);
  /* The messenger holds no reference: the channel's owner keeps it alive. */
  fl_binary_messenger_set_message_handler_on_channel(messenger, name, channel_on_message, self, channel_on_detached);
  /* If another channel held the name, the registration has just detached that one; this channel
     now owns the name and removes it in dispose. */
  self->attached = TRUE;
  return self;
}

void fl_method_channel_set_method_call_handler(FlMethodChannel* self, FlMethodChannelMethodCallHandler handler,
                                               gpointer user_data, GDestroyNotify destroy_notify) {
  g_return_if_fail(FL_IS_METHOD_CHANNEL(self));
  /* The old handler's data is released before the new handler is stored. Passing a NULL handler
     leaves later calls answered as not implemented. */
  channel_clear_handler(self);
  self->handler = handler;
  self->handler_data = user_data;
  self->handler_destroy = destroy_notify;
}

const gchar* fl_method_channel_get_name(FlMethodChannel* self) {
  g_return_val_if_fail(FL_IS_METHOD_CHANNEL(self), NULL);
  /* Borrowed: the text lives as long as the channel. */
  return self->name;
}
