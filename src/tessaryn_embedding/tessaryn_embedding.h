#pragma once

/*
 * The embedding layer between the application and its native plugins: a
 * binary messenger that routes byte messages by channel name, method
 * channels that speak the standard method codec over it, method calls and
 * their responses, the values those carry, and the registrar a plugin is
 * given at registration.
 *
 * Threads: a messenger and everything built on it are used from the thread
 * that created the messenger (the application's GUI thread); only type
 * registration and value handling may happen on any thread.
 *
 * The standard codec (every integer little-endian):
 *   value:  0 null | 1 true | 2 false | 3 int32 | 4 int64 | 6 float64 (aligned to 8)
 *           | 7 string (size, UTF-8) | 8 uint8 list (size, bytes)
 *           | 9 int32 list, 14 float32 list (size, aligned to 4)
 *           | 10 int64 list, 11 float64 list (size, aligned to 8)
 *           | 12 list (size, values) | 13 map (size, key and value pairs)
 *   size:   < 254 in one byte; else 254 and a uint16; else 255 and a uint32
 *   call:   the method name (a string value), then the arguments (a value)
 *   answer: 0 and the result | 1, the error code, message and details |
 *           nothing at all for a method that is not implemented
 * Alignment counts from the start of the message.
 */

#include <glib-object.h>
#include <stddef.h>
#include <stdint.h>

G_BEGIN_DECLS

#define FL_EXPORT __attribute__((visibility("default")))

/* ---- Errors ---------------------------------------------------------- */

#define FL_MESSENGER_ERROR (fl_messenger_error_quark())
typedef enum {
  /* The response handle has already been used. */
  FL_MESSENGER_ERROR_ALREADY_RESPONDED,
  /* The messenger could not deliver the message. */
  FL_MESSENGER_ERROR_FAILED,
} FlMessengerError;
FL_EXPORT GQuark fl_messenger_error_quark(void);

#define FL_CODEC_ERROR (fl_codec_error_quark())
typedef enum {
  /* The message ends before the value it announces. */
  FL_CODEC_ERROR_OUT_OF_DATA,
  /* A type byte the codec does not know, or bytes left after the message. */
  FL_CODEC_ERROR_MALFORMED,
  /* A value that cannot be written (for example a string that is not UTF-8). */
  FL_CODEC_ERROR_UNSUPPORTED,
} FlCodecError;
FL_EXPORT GQuark fl_codec_error_quark(void);

/* ---- Values ---------------------------------------------------------- */

/* A reference-counted value; a new value has one reference. Lists and maps
 * keep their own references to what they hold. */
typedef struct _FlValue FlValue;

typedef enum {
  FL_VALUE_TYPE_NULL,
  FL_VALUE_TYPE_BOOL,
  FL_VALUE_TYPE_INT,
  FL_VALUE_TYPE_FLOAT,
  FL_VALUE_TYPE_STRING,
  FL_VALUE_TYPE_UINT8_LIST,
  FL_VALUE_TYPE_INT32_LIST,
  FL_VALUE_TYPE_INT64_LIST,
  FL_VALUE_TYPE_FLOAT_LIST,
  FL_VALUE_TYPE_LIST,
  FL_VALUE_TYPE_MAP,
  FL_VALUE_TYPE_FLOAT32_LIST,
} FlValueType;

FL_EXPORT FlValue* fl_value_new_null(void);
FL_EXPORT FlValue* fl_value_new_bool(gboolean value);
FL_EXPORT FlValue* fl_value_new_int(int64_t value);
FL_EXPORT FlValue* fl_value_new_float(double value);
/* value: a NUL-terminated UTF-8 text. */
FL_EXPORT FlValue* fl_value_new_string(const gchar* value);
FL_EXPORT FlValue* fl_value_new_string_sized(const gchar* value, size_t length);
FL_EXPORT FlValue* fl_value_new_uint8_list(const uint8_t* data, size_t length);
FL_EXPORT FlValue* fl_value_new_int32_list(const int32_t* data, size_t length);
FL_EXPORT FlValue* fl_value_new_int64_list(const int64_t* data, size_t length);
FL_EXPORT FlValue* fl_value_new_float32_list(const float* data, size_t length);
FL_EXPORT FlValue* fl_value_new_float_list(const double* data, size_t length);
FL_EXPORT FlValue* fl_value_new_list(void);
FL_EXPORT FlValue* fl_value_new_map(void);

FL_EXPORT FlValue* fl_value_ref(FlValue* value);
FL_EXPORT void fl_value_unref(FlValue* value);

FL_EXPORT FlValueType fl_value_get_type(FlValue* value);
FL_EXPORT gboolean fl_value_equal(FlValue* a, FlValue* b);

FL_EXPORT gboolean fl_value_get_bool(FlValue* value);
FL_EXPORT int64_t fl_value_get_int(FlValue* value);
FL_EXPORT double fl_value_get_float(FlValue* value);
/* The text, NUL-terminated (it may also hold NUL bytes: see the length). */
FL_EXPORT const gchar* fl_value_get_string(FlValue* value);
FL_EXPORT const uint8_t* fl_value_get_uint8_list(FlValue* value);
FL_EXPORT const int32_t* fl_value_get_int32_list(FlValue* value);
FL_EXPORT const int64_t* fl_value_get_int64_list(FlValue* value);
FL_EXPORT const float* fl_value_get_float32_list(FlValue* value);
FL_EXPORT const double* fl_value_get_float_list(FlValue* value);
/* Bytes of a string, elements of a list, entries of a map; 0 for the others. */
FL_EXPORT size_t fl_value_get_length(FlValue* value);

/* Lists: appending keeps a new reference; _take adopts the caller's. */
FL_EXPORT void fl_value_append(FlValue* list, FlValue* child);
FL_EXPORT void fl_value_append_take(FlValue* list, FlValue* child);
FL_EXPORT FlValue* fl_value_get_list_value(FlValue* list, size_t index);
/* Maps keep insertion order; setting a key already present replaces its value. */
FL_EXPORT void fl_value_set(FlValue* map, FlValue* key, FlValue* value);
FL_EXPORT void fl_value_set_take(FlValue* map, FlValue* key, FlValue* value);
FL_EXPORT FlValue* fl_value_get_map_key(FlValue* map, size_t index);
FL_EXPORT FlValue* fl_value_get_map_value(FlValue* map, size_t index);
/* The value under key, or NULL. */
FL_EXPORT FlValue* fl_value_lookup(FlValue* map, FlValue* key);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(FlValue, fl_value_unref)

/* ---- Method responses ------------------------------------------------ */

typedef enum {
  FL_METHOD_RESPONSE_SUCCESS,
  FL_METHOD_RESPONSE_ERROR,
  FL_METHOD_RESPONSE_NOT_IMPLEMENTED,
} FlMethodResponseKind;

#define FL_TYPE_METHOD_RESPONSE (fl_method_response_get_type())
FL_EXPORT G_DECLARE_FINAL_TYPE(FlMethodResponse, fl_method_response, FL, METHOD_RESPONSE, GObject)

/* result: NULL stands for the null value; the response keeps its own reference. */
FL_EXPORT FlMethodResponse* fl_method_success_response_new(FlValue* result);
/* message and details may be NULL. */
FL_EXPORT FlMethodResponse* fl_method_error_response_new(const gchar* code, const gchar* message, FlValue* details);
FL_EXPORT FlMethodResponse* fl_method_not_implemented_response_new(void);

FL_EXPORT FlMethodResponseKind fl_method_response_get_kind(FlMethodResponse* response);
/* The result of a success, the details of an error (never NULL), NULL otherwise. */
FL_EXPORT FlValue* fl_method_response_get_value(FlMethodResponse* response);
/* Code and message of an error (the message may be NULL), NULL otherwise. */
FL_EXPORT const gchar* fl_method_response_get_error_code(FlMethodResponse* response);
FL_EXPORT const gchar* fl_method_response_get_error_message(FlMethodResponse* response);

/* ---- Standard method codec ------------------------------------------- */

#define FL_TYPE_STANDARD_METHOD_CODEC (fl_standard_method_codec_get_type())
FL_EXPORT G_DECLARE_FINAL_TYPE(FlStandardMethodCodec, fl_standard_method_codec, FL, STANDARD_METHOD_CODEC, GObject)

FL_EXPORT FlStandardMethodCodec* fl_standard_method_codec_new(void);

/* One value alone (the message codec under the method codec). */
FL_EXPORT GBytes* fl_standard_method_codec_encode_value(FlStandardMethodCodec* codec, FlValue* value, GError** error);
FL_EXPORT FlValue* fl_standard_method_codec_decode_value(FlStandardMethodCodec* codec, GBytes* message, GError** error);

/* args: NULL stands for the null value. */
FL_EXPORT GBytes* fl_standard_method_codec_encode_method_call(FlStandardMethodCodec* codec, const gchar* name,
                                                              FlValue* args, GError** error);
/* On success *name (g_free) and *args (fl_value_unref) belong to the caller. */
FL_EXPORT gboolean fl_standard_method_codec_decode_method_call(FlStandardMethodCodec* codec, GBytes* message,
                                                               gchar** name, FlValue** args, GError** error);
FL_EXPORT GBytes* fl_standard_method_codec_encode_response(FlStandardMethodCodec* codec, FlMethodResponse* response,
                                                           GError** error);
FL_EXPORT FlMethodResponse* fl_standard_method_codec_decode_response(FlStandardMethodCodec* codec, GBytes* message,
                                                                     GError** error);

/* ---- Binary messenger ------------------------------------------------ */

/* The way back to the sender of one message: answered at most once. When the
 * last reference goes without an answer, the sender is told there is none. */
#define FL_TYPE_BINARY_MESSENGER_RESPONSE_HANDLE (fl_binary_messenger_response_handle_get_type())
FL_EXPORT G_DECLARE_FINAL_TYPE(FlBinaryMessengerResponseHandle, fl_binary_messenger_response_handle, FL,
                               BINARY_MESSENGER_RESPONSE_HANDLE, GObject)

#define FL_TYPE_BINARY_MESSENGER (fl_binary_messenger_get_type())
FL_EXPORT G_DECLARE_DERIVABLE_TYPE(FlBinaryMessenger, fl_binary_messenger, FL, BINARY_MESSENGER, GObject)

struct _FlBinaryMessengerClass {
  GObjectClass parent_class;
  /* Hands an answer to the sender. The default delivers it to the sender's
   * reply callback; a messenger that cannot deliver returns FALSE with an
   * error, and the handle stays unanswered. */
  gboolean (*send_response)(FlBinaryMessenger* messenger, FlBinaryMessengerResponseHandle* handle, GBytes* response,
                            GError** error);
};

/* Receives one message on a channel; respond through the handle (now or later). */
typedef void (*FlBinaryMessengerMessageHandler)(FlBinaryMessenger* messenger, const gchar* channel, GBytes* message,
                                                FlBinaryMessengerResponseHandle* response_handle, gpointer user_data);
/* The answer to a message sent, or NULL when none will come (nobody handles
 * the channel, or the handler dropped the message unanswered). Called once. */
typedef void (*FlBinaryMessengerReplyCallback)(GBytes* reply, gpointer user_data);

FL_EXPORT FlBinaryMessenger* fl_binary_messenger_new(void);

/* One handler per channel: a new one (or NULL) replaces the previous one,
 * whose destroy notifier is then called. */
FL_EXPORT void fl_binary_messenger_set_message_handler_on_channel(FlBinaryMessenger* messenger, const gchar* channel,
                                                                  FlBinaryMessengerMessageHandler handler,
                                                                  gpointer user_data, GDestroyNotify destroy_notify);
/* Delivers the message to the channel's handler at once. callback may be NULL. */
FL_EXPORT void fl_binary_messenger_send_on_channel(FlBinaryMessenger* messenger, const gchar* channel,
                                                   GBytes* message, FlBinaryMessengerReplyCallback callback,
                                                   gpointer user_data);
/* FALSE with an error when the answer cannot go out (already answered, or
 * the messenger could not deliver it). */
FL_EXPORT gboolean fl_binary_messenger_send_response(FlBinaryMessenger* messenger,
                                                     FlBinaryMessengerResponseHandle* handle, GBytes* response,
                                                     GError** error);
/* Drops every channel's handler (their destroy notifiers run): the host's
 * teardown. Later messages find no handler. */
FL_EXPORT void fl_binary_messenger_shutdown(FlBinaryMessenger* messenger);

/* ---- Plugin registrar ------------------------------------------------ */

#define FL_TYPE_PLUGIN_REGISTRAR (fl_plugin_registrar_get_type())
FL_EXPORT G_DECLARE_FINAL_TYPE(FlPluginRegistrar, fl_plugin_registrar, FL, PLUGIN_REGISTRAR, GObject)

FL_EXPORT FlPluginRegistrar* fl_plugin_registrar_new(FlBinaryMessenger* messenger);
FL_EXPORT FlBinaryMessenger* fl_plugin_registrar_get_messenger(FlPluginRegistrar* registrar);

/* ---- Method channels and calls --------------------------------------- */

#define FL_TYPE_METHOD_CALL (fl_method_call_get_type())
FL_EXPORT G_DECLARE_FINAL_TYPE(FlMethodCall, fl_method_call, FL, METHOD_CALL, GObject)

#define FL_TYPE_METHOD_CHANNEL (fl_method_channel_get_type())
FL_EXPORT G_DECLARE_FINAL_TYPE(FlMethodChannel, fl_method_channel, FL, METHOD_CHANNEL, GObject)

/* Called for each method call received; keep a reference to the call to
 * answer it later. */
typedef void (*FlMethodChannelMethodCallHandler)(FlMethodChannel* channel, FlMethodCall* method_call,
                                                 gpointer user_data);

/* Becomes the messenger's handler of that channel name. The channel keeps a
 * reference to the messenger and the codec. */
FL_EXPORT FlMethodChannel* fl_method_channel_new(FlBinaryMessenger* messenger, const gchar* name,
                                                 FlStandardMethodCodec* codec);
/* Replaces the method-call handler (NULL: calls are answered not-implemented).
 * The previous handler's destroy notifier runs when it is replaced, when the
 * host drops the channel from the messenger, and when the channel is finalised. */
FL_EXPORT void fl_method_channel_set_method_call_handler(FlMethodChannel* channel,
                                                         FlMethodChannelMethodCallHandler handler,
                                                         gpointer user_data, GDestroyNotify destroy_notify);
FL_EXPORT const gchar* fl_method_channel_get_name(FlMethodChannel* channel);

FL_EXPORT const gchar* fl_method_call_get_name(FlMethodCall* method_call);
/* Never NULL (the null value when the call carries no arguments). */
FL_EXPORT FlValue* fl_method_call_get_args(FlMethodCall* method_call);
/* FALSE with an error when the answer cannot go out, for example a second one. */
FL_EXPORT gboolean fl_method_call_respond(FlMethodCall* method_call, FlMethodResponse* response, GError** error);

G_END_DECLS
