/* The native side of the core channel "tessaryn_core_linux": answers
 * "getPlatformName" with "Linux" and every other method as not implemented.
 * The host loads this library and calls its registration function once; the
 * library exports that function and fl_tessaryn_core_plugin_new only. */

#include "tessaryn_embedding/tessaryn_embedding.h"

#include <string.h>

#define kChannelName "tessaryn_core_linux"
#define kGetPlatformName "getPlatformName"

#define FL_TYPE_TESSARYN_CORE_PLUGIN (fl_tessaryn_core_plugin_get_type())
G_DECLARE_FINAL_TYPE(FlTessarynCorePlugin, fl_tessaryn_core_plugin, FL, TESSARYN_CORE_PLUGIN, GObject)

FL_EXPORT FlTessarynCorePlugin* fl_tessaryn_core_plugin_new(FlPluginRegistrar* registrar);
FL_EXPORT void tessaryn_core_plugin_register_with_registrar(FlPluginRegistrar* registrar);

struct _FlTessarynCorePlugin {
  GObject parent_instance;
  FlPluginRegistrar* registrar;
  FlMethodChannel* channel;
};

/* Registered once, also when first asked from several threads at once. */
G_DEFINE_FINAL_TYPE(FlTessarynCorePlugin, fl_tessaryn_core_plugin, G_TYPE_OBJECT)

static void method_call_cb(FlMethodChannel* channel, FlMethodCall* method_call, gpointer user_data) {
  (void)channel;
  (void)user_data;
  const gchar* method = fl_method_call_get_name(method_call);
  g_autoptr(FlMethodResponse) response = NULL;
  if (strcmp(method, kGetPlatformName) == 0) {
    g_autoptr(FlValue) result = fl_value_new_string("Linux");
    response = fl_method_success_response_new(result);
  } else {
    response = fl_method_not_implemented_response_new();
  }
  g_autoptr(GError) error = NULL;
  if (!fl_method_call_respond(method_call, response, &error)) {
    g_log(NULL, G_LOG_LEVEL_WARNING, "Failed to send method call response: %s", error->message);
  }
}

/* The plugin is disposed when the host drops its channel (the channel's
 * handler held the last reference): it lets go of the registrar and the
 * channel then. */
static void fl_tessaryn_core_plugin_dispose(GObject* object) {
  FlTessarynCorePlugin* self = FL_TESSARYN_CORE_PLUGIN(object);
  g_clear_object(&self->channel);
  g_clear_object(&self->registrar);
  G_OBJECT_CLASS(fl_tessaryn_core_plugin_parent_class)->dispose(object);
}

static void fl_tessaryn_core_plugin_class_init(FlTessarynCorePluginClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = fl_tessaryn_core_plugin_dispose;
}

static void fl_tessaryn_core_plugin_init(FlTessarynCorePlugin* self) { (void)self; }

FlTessarynCorePlugin* fl_tessaryn_core_plugin_new(FlPluginRegistrar* registrar) {
  FlTessarynCorePlugin* self = FL_TESSARYN_CORE_PLUGIN(g_object_new(fl_tessaryn_core_plugin_get_type(), NULL));
  self->registrar = FL_PLUGIN_REGISTRAR(g_object_ref(registrar));
  g_autoptr(FlStandardMethodCodec) codec = fl_standard_method_codec_new();
  self->channel = fl_method_channel_new(fl_plugin_registrar_get_messenger(registrar), kChannelName, codec);
  fl_method_channel_set_method_call_handler(self->channel, method_call_cb, g_object_ref(self), g_object_unref);
  return self;
}

void tessaryn_core_plugin_register_with_registrar(FlPluginRegistrar* registrar) {
  FlTessarynCorePlugin* plugin = fl_tessaryn_core_plugin_new(registrar);
  g_object_unref(plugin);
}
