/* Reference-counted values carried by method calls and responses. */

#include "tessaryn_embedding/tessaryn_embedding.h"

#include <string.h>

/* Builds, shares, compares and frees tagged values, where the type field decides which union
   member is valid. The constructors start from a zeroed value with one reference; scalars live in
   the union itself, while strings and typed lists own a copied buffer and lists and maps own an
   array of child references. Getters check the type before touching the union and hand out
   borrowed pointers, which stay usable only while the value holding them does. Dropping the last
   reference releases the payload, and for containers this passes on to the children. */
struct _FlValue {
  FlValueType type;
  gint ref_count;
  union {
    gboolean boolean;
    int64_t integer;
    double number;
    /* Strings (NUL-terminated copy) and typed lists (element size given by the type). */
    struct {
      gpointer data;
      /* Counts elements, not bytes: three int32 values give length 3 and a 12-byte payload. For
         strings the two are the same, and the extra NUL is not counted. */
      size_t length;
    } block;
    /* Lists: the values; maps: keys and values alternating. */
    GPtrArray* children;
  } v;
};

static FlValue* value_new(FlValueType type) {
  FlValue* self = g_new0(FlValue, 1);
  self->type = type;
  self->ref_count = 1;
  return self;
}

/* Bytes per element of a block payload. FLOAT_LIST holds doubles (8) and FLOAT32_LIST holds floats
   (4); types without a block give 0. */
static size_t value_element_size(FlValueType type) {
  switch (type) {
    case FL_VALUE_TYPE_STRING:
    case FL_VALUE_TYPE_UINT8_LIST:
      return 1;
    case FL_VALUE_TYPE_INT32_LIST:
    case FL_VALUE_TYPE_FLOAT32_LIST:
      return 4;
    case FL_VALUE_TYPE_INT64_LIST:
    case FL_VALUE_TYPE_FLOAT_LIST:
      return 8;
    default:
      return 0;
  }
}

/* A copy of length elements; strings get a terminating NUL. */
static FlValue* value_new_block(FlValueType type, gconstpointer data, size_t length) {
  FlValue* self = value_new(type);
  const size_t size = value_element_size(type) * length;
  /* The spare byte is added for every block type, so three int32 values take 13 bytes. It also
     makes the buffer non-NULL for an empty block, so an empty list can be told from the NULL a
     getter returns on a type mismatch. */
  self->v.block.data = g_malloc(size + 1);
  /* An empty block may come with a NULL data pointer, which must not reach memcpy. */
  if (size > 0) memcpy(self->v.block.data, data, size);
  ((gchar*)self->v.block.data)[size] = '\0';
  self->v.block.length = length;
  return self;
}

static FlValue* value_new_container(FlValueType type) {
  FlValue* self = value_new(type);
  /* The free function makes the array the owner of one reference per child, so whatever is added
     must bring a reference with it. */
  self->v.children = g_ptr_array_new_with_free_func((GDestroyNotify)fl_value_unref);
  return self;
}

FlValue* fl_value_new_null(void) { return value_new(FL_VALUE_TYPE_NULL); }

FlValue* fl_value_new_bool(gboolean value) {
  FlValue* self = value_new(FL_VALUE_TYPE_BOOL);
  /* Any nonzero input becomes TRUE, because fl_value_equal compares booleans with ==; a stored 2
     would differ from a stored 1. */
  self->v.boolean = value ? TRUE : FALSE;
  return self;
}

FlValue* fl_value_new_int(int64_t value) {
  FlValue* self = value_new(FL_VALUE_TYPE_INT);
  self->v.integer = value;
  return self;
}

FlValue* fl_value_new_float(double value) {
  FlValue* self = value_new(FL_VALUE_TYPE_FLOAT);
  self->v.number = value;
  return self;
}

FlValue* fl_value_new_string(const gchar* value) {
  g_return_val_if_fail(value != NULL, NULL);
  return value_new_block(FL_VALUE_TYPE_STRING, value, strlen(value));
}

FlValue* fl_value_new_string_sized(const gchar* value, size_t length) {
  /* NULL is accepted only with length 0, which yields an empty string. Since no strlen is
     involved, the bytes may contain NULs. */
  g_return_val_if_fail(value != NULL || length == 0, NULL);
  return value_new_block(FL_VALUE_TYPE_STRING, value, length);
}

FlValue* fl_value_new_uint8_list(const uint8_t* data, size_t length) {
  return value_new_block(FL_VALUE_TYPE_UINT8_LIST, data, length);
}
FlValue* fl_value_new_int32_list(const int32_t* data, size_t length) {
  return value_new_block(FL_VALUE_TYPE_INT32_LIST, data, length);
}
FlValue* fl_value_new_int64_list(const int64_t* data, size_t length) {
  return value_new_block(FL_VALUE_TYPE_INT64_LIST, data, length);
}
FlValue* fl_value_new_float32_list(const float* data, size_t length) {
  return value_new_block(FL_VALUE_TYPE_FLOAT32_LIST, data, length);
}
FlValue* fl_value_new_float_list(const double* data, size_t length) {
  return value_new_block(FL_VALUE_TYPE_FLOAT_LIST, data, length);
}

FlValue* fl_value_new_list(void) { return value_new_container(FL_VALUE_TYPE_LIST); }
FlValue* fl_value_new_map(void) { return value_new_container(FL_VALUE_TYPE_MAP); }

FlValue* fl_value_ref(FlValue* self) {
  g_return_val_if_fail(self != NULL, NULL);
  g_atomic_int_inc(&self->ref_count);
  return self;
}

void fl_value_unref(FlValue* self) {
  if (self == NULL) return;
  /* Only the caller that brings the count to zero continues, so the payload is released once even
     when threads drop references concurrently. */
  if (!g_atomic_int_dec_and_test(&self->ref_count)) return;
  switch (self->type) {
    case FL_VALUE_TYPE_LIST:
    case FL_VALUE_TYPE_MAP:
      /* Freeing the array unrefs each child, which recurses into nested containers; a child
         referenced elsewhere survives. */
      g_ptr_array_unref(self->v.children);
      break;
    case FL_VALUE_TYPE_STRING:
    case FL_VALUE_TYPE_UINT8_LIST:
    case FL_VALUE_TYPE_INT32_LIST:
    case FL_VALUE_TYPE_INT64_LIST:
    case FL_VALUE_TYPE_FLOAT_LIST:
    case FL_VALUE_TYPE_FLOAT32_LIST:
      g_free(self->v.block.data);
      break;
    default:
      break;
  }
  g_free(self);
}

FlValueType fl_value_get_type(FlValue* self) {
  g_return_val_if_fail(self != NULL, FL_VALUE_TYPE_NULL);
  return self->type;
}

/* Deep comparison that needs identical types, so int 1 and float 1.0 differ. Maps are compared
   slot by slot, so insertion order counts: {a:1, b:2} does not equal {b:2, a:1}. */
gboolean fl_value_equal(FlValue* a, FlValue* b) {
  g_return_val_if_fail(a != NULL && b != NULL, FALSE);
  if (a->type != b->type) return FALSE;
  switch (a->type) {
    case FL_VALUE_TYPE_NULL:
      return TRUE;
    case FL_VALUE_TYPE_BOOL:
      return a->v.boolean == b->v.boolean;
    case FL_VALUE_TYPE_INT:
      return a->v.integer == b->v.integer;
    case FL_VALUE_TYPE_FLOAT:
      /* Compares bit patterns, not numbers: a NaN equals a NaN with the same bits, and so can be
         found again as a map key, while 0.0 and -0.0 are different. */
      return memcmp(&a->v.number, &b->v.number, sizeof(double)) == 0;
    case FL_VALUE_TYPE_LIST:
    case FL_VALUE_TYPE_MAP:
      if (a->v.children->len != b->v.children->len) return FALSE;
      for (guint i = 0; i < a->v.children->len; i++) {
        if (!fl_value_equal(g_ptr_array_index(a->v.children, i), g_ptr_array_index(b->v.children, i))) return FALSE;
      }
      return TRUE;
    default:
      /* The length test comes first so that memcmp never reads past the shorter buffer. */
      return a->v.block.length == b->v.block.length &&
             memcmp(a->v.block.data, b->v.block.data, a->v.block.length * value_element_size(a->type)) == 0;
  }
}

gboolean fl_value_get_bool(FlValue* self) {
  g_return_val_if_fail(self != NULL && self->type == FL_VALUE_TYPE_BOOL, FALSE);
  return self->v.boolean;
}

int64_t fl_value_get_int(FlValue* self) {
  g_return_val_if_fail(self != NULL && self->type == FL_VALUE_TYPE_INT, 0);
  return self->v.integer;
}

double fl_value_get_float(FlValue* self) {
  g_return_val_if_fail(self != NULL && self->type == FL_VALUE_TYPE_FLOAT, 0.0);
  return self->v.number;
}

static gconstpointer value_block(FlValue* self, FlValueType type) {
  g_return_val_if_fail(self != NULL && self->type == type, NULL);
  return self->v.block.data;
}

const gchar* fl_value_get_string(FlValue* self) { return value_block(self, FL_VALUE_TYPE_STRING); }
const uint8_t* fl_value_get_uint8_list(FlValue* self) { return value_block(self, FL_VALUE_TYPE_UINT8_LIST); }
const int32_t* fl_value_get_int32_list(FlValue* self) { return value_block(self, FL_VALUE_TYPE_INT32_LIST); }
const int64_t* fl_value_get_int64_list(FlValue* self) { return value_block(self, FL_VALUE_TYPE_INT64_LIST); }
const float* fl_value_get_float32_list(FlValue* self) { return value_block(self, FL_VALUE_TYPE_FLOAT32_LIST); }
const double* fl_value_get_float_list(FlValue* self) { return value_block(self, FL_VALUE_TYPE_FLOAT_LIST); }

size_t fl_value_get_length(FlValue* self) {
  g_return_val_if_fail(self != NULL, 0);
  switch (self->type) {
    case FL_VALUE_TYPE_NULL:
    case FL_VALUE_TYPE_BOOL:
    case FL_VALUE_TYPE_INT:
    case FL_VALUE_TYPE_FLOAT:
      return 0;
    case FL_VALUE_TYPE_LIST:
      return self->v.children->len;
    case FL_VALUE_TYPE_MAP:
      /* Each entry takes two slots, so six children mean three entries. */
      return self->v.children->len / 2;
    default:
      return self->v.block.length;
  }
}

void fl_value_append(FlValue* list, FlValue* child) {
  g_return_if_fail(child != NULL);
  /* The extra reference goes to the list; the caller keeps its own. */
  fl_value_append_take(list, fl_value_ref(child));
}

void fl_value_append_take(FlValue* list, FlValue* child) {
  g_return_if_fail(list != NULL && list->type == FL_VALUE_TYPE_LIST && child != NULL);
  g_ptr_array_add(list->v.children, child);
}

FlValue* fl_value_get_list_value(FlValue* list, size_t index) {
  g_return_val_if_fail(list != NULL && list->type == FL_VALUE_TYPE_LIST && index < list->v.children->len, NULL);
  return g_ptr_array_index(list->v.children, index);
}

void fl_value_set(FlValue* map, FlValue* key, FlValue* value) {
  g_return_if_fail(key != NULL && value != NULL);
  fl_value_set_take(map, fl_value_ref(key), fl_value_ref(value));
}

/* Finds the key by a linear scan over the even slots, so the cost grows with the map. Once the
   arguments pass the check, the map has taken over both references, whichever path follows. */
void fl_value_set_take(FlValue* map, FlValue* key, FlValue* value) {
  g_return_if_fail(map != NULL && map->type == FL_VALUE_TYPE_MAP && key != NULL && value != NULL);
  GPtrArray* entries = map->v.children;
  for (guint i = 0; i < entries->len; i += 2) {
    if (fl_value_equal(g_ptr_array_index(entries, i), key)) {
      /* The equal key already stored stays in place, which keeps the entry's position, so the
         reference passed in is surplus. */
      fl_value_unref(key);
      /* Assigning to the slot does not run the array's free function, so the old value is released
         by hand. Passing the very value already stored is fine, as the caller's reference keeps it
         alive. */
      fl_value_unref(g_ptr_array_index(entries, i + 1));
      g_ptr_array_index(entries, i + 1) = value;
      return;
    }
  }
  /* Key first, then value: every reader relies on keys at even slots and values right after them. */
  g_ptr_array_add(entries, key);
  g_ptr_array_add(entries, value);
}

FlValue* fl_value_get_map_key(FlValue* map, size_t index) {
  /* The index counts entries, not slots: with three entries, index 2 is the last and reads slot 4
     here, slot 5 for its value. */
  g_return_val_if_fail(map != NULL && map->type == FL_VALUE_TYPE_MAP && index < map->v.children->len / 2, NULL);
  return g_ptr_array_index(map->v.children, 2 * index);
}

FlValue* fl_value_get_map_value(FlValue* map, size_t index) {
  g_return_val_if_fail(map != NULL && map->type == FL_VALUE_TYPE_MAP && index < map->v.children->len / 2, NULL);
  return g_ptr_array_index(map->v.children, 2 * index + 1);
}

/* Returns a borrowed value. A key stored with the null value gives a non-NULL FlValue, so NULL
   means absent or bad arguments. */
FlValue* fl_value_lookup(FlValue* map, FlValue* key) {
  g_return_val_if_fail(map != NULL && map->type == FL_VALUE_TYPE_MAP && key != NULL, NULL);
  for (guint i = 0; i < map->v.children->len; i += 2) {
    if (fl_value_equal(g_ptr_array_index(map->v.children, i), key)) return g_ptr_array_index(map->v.children, i + 1);
  }
  return NULL;
}
