/* The binary messenger: one handler per channel name, messages delivered at
 * once on the messenger's thread, answers through response handles. Also the
 * plugin registrar, which only hands out the messenger. */

#include "tessaryn_embedding/tessaryn_embedding.h"

G_DEFINE_QUARK(fl-messenger-error-quark, fl_messenger_error)

/* ---- Response handles ------------------------------------------------ */

struct _FlBinaryMessengerResponseHandle {
  GObject parent_instance;
  /* Runs at most once: with the answer from messenger_deliver_response, or with NULL when the
     handle is finalized unanswered. May be NULL when the sender wants no reply. */
  FlBinaryMessengerReplyCallback callback;
  gpointer user_data;
  /* Set by messenger_deliver_response; from then on further answers are refused and finalize keeps
     quiet. */
  gboolean answered;
};

G_DEFINE_FINAL_TYPE(FlBinaryMessengerResponseHandle, fl_binary_messenger_response_handle, G_TYPE_OBJECT)

static void response_handle_finalize(GObject* object) {
  FlBinaryMessengerResponseHandle* self = FL_BINARY_MESSENGER_RESPONSE_HANDLE(object);
  /* Dropped unanswered: the sender learns that no answer will come. */
  if (!self->answered && self->callback != NULL) self->callback(NULL, self->user_data);
  G_OBJECT_CLASS(fl_binary_messenger_response_handle_parent_class)->finalize(object);
}

static void fl_binary_messenger_response_handle_class_init(FlBinaryMessengerResponseHandleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = response_handle_finalize;
}

static void fl_binary_messenger_response_handle_init(FlBinaryMessengerResponseHandle* self) { (void)self; }

/* ---- Messenger ------------------------------------------------------- */

typedef struct {
  FlBinaryMessengerMessageHandler handler;
  gpointer user_data;
  /* Releases user_data when the entry is freed; may be NULL. */
  GDestroyNotify destroy_notify;
} MessengerChannelEntry;

typedef struct {
  /* Channel name -> MessengerChannelEntry. */
  GHashTable* channels;
  /* The thread that created the messenger. Setting handlers, sending and answering are refused on
     another thread, which is why the table has no lock. */
  GThread* thread;
} FlBinaryMessengerPrivate;

G_DEFINE_TYPE_WITH_PRIVATE(FlBinaryMessenger, fl_binary_messenger, G_TYPE_OBJECT)

static void messenger_entry_free(gpointer data) {
  MessengerChannelEntry* entry = data;
  if (entry->destroy_notify != NULL) entry->destroy_notify(entry->user_data);
  g_free(entry);
}

static gboolean messenger_deliver_response(FlBinaryMessenger* self, FlBinaryMessengerResponseHandle* handle,
                                           GBytes* response, GError** error) {
  (void)self;
  (void)error;
  /* Set before the callback runs, so that an attempt to answer again from inside the callback is
     refused. */
  handle->answered = TRUE;
  if (handle->callback != NULL) handle->callback(response, handle->user_data);
  return TRUE;
}

static void messenger_dispose(GObject* object) {
  /* Dispose may run more than once; shutting down an empty table does nothing. The table itself
     stays until finalize, because the destroy notifiers run here may still call the messenger. */
  fl_binary_messenger_shutdown(FL_BINARY_MESSENGER(object));
  G_OBJECT_CLASS(fl_binary_messenger_parent_class)->dispose(object);
}

static void messenger_finalize(GObject* object) {
  FlBinaryMessengerPrivate* priv = fl_binary_messenger_get_instance_private(FL_BINARY_MESSENGER(object));
  g_hash_table_unref(priv->channels);
  G_OBJECT_CLASS(fl_binary_messenger_parent_class)->finalize(object);
}

static void fl_binary_messenger_class_init(FlBinaryMessengerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = messenger_dispose;
  G_OBJECT_CLASS(klass)->finalize = messenger_finalize;
  /* The delivery step is a class method, so a subclass can replace it.
     fl_binary_messenger_send_response makes its checks before calling it. */
  klass->send_response = messenger_deliver_response;
}

static void fl_binary_messenger_init(FlBinaryMessenger* self) {
  FlBinaryMessengerPrivate* priv = fl_binary_messenger_get_instance_private(self);
  /* The table frees its keys but has no destroy function for the entries: they are freed by hand
     with messenger_entry_free after they have left the table. */
  priv->channels = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  priv->thread = g_thread_self();
}

FlBinaryMessenger* fl_binary_messenger_new(void) { return g_object_new(FL_TYPE_BINARY_MESSENGER, NULL); }

static gboolean messenger_on_own_thread(FlBinaryMessenger* self) {
  FlBinaryMessengerPrivate* priv = fl_binary_messenger_get_instance_private(self);
  return priv->thread == g_thread_self();
}

void fl_binary_messenger_set_message_handler_on_channel(FlBinaryMessenger* self, const gchar* channel,
                                                        FlBinaryMessengerMessageHandler handler, gpointer user_data,
                                                        GDestroyNotify destroy_notify) {
  g_return_if_fail(FL_IS_BINARY_MESSENGER(self));
  g_return_if_fail(channel != NULL);
  g_return_if_fail(messenger_on_own_thread(self));
  FlBinaryMessengerPrivate* priv = fl_binary_messenger_get_instance_private(self);
  /* The previous entry leaves the table before its destroy notifier runs, so
   * that the notifier may set handlers again. */
  gchar* old_key = NULL;
  MessengerChannelEntry* previous = NULL;
  /* Stealing skips the table's own g_free of the key, so the old key is freed here. When the
     channel had no entry, previous stays NULL. */
  if (g_hash_table_steal_extended(priv->channels, channel, (gpointer*)&old_key, (gpointer*)&previous)) g_free(old_key);
  if (handler != NULL) {
    MessengerChannelEntry* entry = g_new0(MessengerChannelEntry, 1);
    entry->handler = handler;
    entry->user_data = user_data;
    entry->destroy_notify = destroy_notify;
    g_hash_table_insert(priv->channels, g_strdup(channel), entry);
  } else if (destroy_notify != NULL) {
    /* A NULL handler clears the channel, but user_data was handed over all the same, so it is
       released at once. */
    destroy_notify(user_data);
  }
  /* Runs last, when the new handler is already in place. A method channel that loses its name this
     way learns of it here, through channel_on_detached. */
  if (previous != NULL) messenger_entry_free(previous);
}

void fl_binary_messenger_send_on_channel(FlBinaryMessenger* self, const gchar* channel, GBytes* message,
                                         FlBinaryMessengerReplyCallback callback, gpointer user_data) {
  g_return_if_fail(FL_IS_BINARY_MESSENGER(self));
  g_return_if_fail(channel != NULL);
  g_return_if_fail(messenger_on_own_thread(self));
  FlBinaryMessengerPrivate* priv = fl_binary_messenger_get_instance_private(self);
  /* This reference belongs to the send. A handler that wants to answer after it returns must take
     its own. */
  FlBinaryMessengerResponseHandle* handle = g_object_new(FL_TYPE_BINARY_MESSENGER_RESPONSE_HANDLE, NULL);
  handle->callback = callback;
  handle->user_data = user_data;
  MessengerChannelEntry* entry = g_hash_table_lookup(priv->channels, channel);
  if (entry != NULL) {
    /* A missing message reaches the handler as zero bytes, so handlers need no NULL test. */
    g_autoptr(GBytes) empty = message == NULL ? g_bytes_new(NULL, 0) : NULL;
    /* The handler may drop the last other reference to the messenger; this one keeps it alive
       until the handler has returned. */
    g_object_ref(self);
    /* The entry must not be read after this call: the handler may replace or clear its own
       channel, which frees the entry. */
    entry->handler(self, channel, message != NULL ? message : empty, handle, entry->user_data);
    g_object_unref(self);
  }
  /* Unanswered and unheld: the sender hears that no answer comes. */
  g_object_unref(handle);
}

gboolean fl_binary_messenger_send_response(FlBinaryMessenger* self, FlBinaryMessengerResponseHandle* handle,
                                           GBytes* response, GError** error) {
  g_return_val_if_fail(FL_IS_BINARY_MESSENGER(self), FALSE);
  g_return_val_if_fail(FL_IS_BINARY_MESSENGER_RESPONSE_HANDLE(handle), FALSE);
  if (handle->answered) {
    g_set_error_literal(error, FL_MESSENGER_ERROR, FL_MESSENGER_ERROR_ALREADY_RESPONDED,
                        "this message has already been answered");
    return FALSE;
  }
  if (!messenger_on_own_thread(self)) {
    g_set_error_literal(error, FL_MESSENGER_ERROR, FL_MESSENGER_ERROR_FAILED,
                        "answers must be sent from the messenger's thread");
    return FALSE;
  }
  /* A NULL answer is delivered as zero bytes, because NULL in the reply callback means that no
     answer will come. */
  g_autoptr(GBytes) empty = response == NULL ? g_bytes_new(NULL, 0) : NULL;
  g_autoptr(GError) failure = NULL;
  if (FL_BINARY_MESSENGER_GET_CLASS(self)->send_response(self, handle, response != NULL ? response : empty,
                                                        &failure)) {
    return TRUE;
  }
  /* A replaced send_response may fail without giving a reason; the caller still gets an error to
     read. */
  if (failure == NULL) {
    g_set_error_literal(error, FL_MESSENGER_ERROR, FL_MESSENGER_ERROR_FAILED, "the answer could not be delivered");
  } else {
    g_propagate_error(error, g_steal_pointer(&failure));
  }
  return FALSE;
}

void fl_binary_messenger_shutdown(FlBinaryMessenger* self) {
  g_return_if_fail(FL_IS_BINARY_MESSENGER(self));
  FlBinaryMessengerPrivate* priv = fl_binary_messenger_get_instance_private(self);
  /* Destroy notifiers may touch the messenger: take each entry out first. */
  for (;;) {
    /* The iterator is started afresh in each round, because a destroy notifier may change the
       table and that makes a running iterator invalid. The loop ends when the table is empty, so
       handlers set by a notifier are taken out too. */
    GHashTableIter iter;
    gpointer key = NULL;
    gpointer value = NULL;
    g_hash_table_iter_init(&iter, priv->channels);
    if (!g_hash_table_iter_next(&iter, &key, &value)) break;
    /* Stealing leaves both key and entry to this function, which frees them below. */
    g_hash_table_iter_steal(&iter);
    g_free(key);
    messenger_entry_free(value);
  }
}

/* ---- Plugin registrar ------------------------------------------------ */

struct _FlPluginRegistrar {
  GObject parent_instance;
  /* A reference of the registrar's own, held until dispose and NULL afterwards. */
  FlBinaryMessenger* messenger;
};

G_DEFINE_FINAL_TYPE(FlPluginRegistrar, fl_plugin_registrar, G_TYPE_OBJECT)

static void plugin_registrar_dispose(GObject* object) {
  g_clear_object(&FL_PLUGIN_REGISTRAR(object)->messenger);
  G_OBJECT_CLASS(fl_plugin_registrar_parent_class)->dispose(object);
}

static void fl_plugin_registrar_class_init(FlPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = plugin_registrar_dispose;
}

static void fl_plugin_registrar_init(FlPluginRegistrar* self) { (void)self; }

FlPluginRegistrar* fl_plugin_registrar_new(FlBinaryMessenger* messenger) {
  g_return_val_if_fail(FL_IS_BINARY_MESSENGER(messenger), NULL);
  FlPluginRegistrar* self = g_object_new(FL_TYPE_PLUGIN_REGISTRAR, NULL);
  self->messenger = g_object_ref(messenger);
  return self;
}

FlBinaryMessenger* fl_plugin_registrar_get_messenger(FlPluginRegistrar* self) {
  g_return_val_if_fail(FL_IS_PLUGIN_REGISTRAR(self), NULL);
  /* Borrowed: a caller that needs the messenger beyond the registrar's life takes its own
     reference, as fl_method_channel_new does. */
  return self->messenger;
}
