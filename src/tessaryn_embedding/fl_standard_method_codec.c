/* The standard method codec (format in tessaryn_embedding.h). */

#include "tessaryn_embedding/tessaryn_embedding.h"

#include <string.h>

/* Deeper nesting is refused: a hostile message must not exhaust the stack. */
#define CODEC_MAX_DEPTH 256

/* The type byte that leads each encoded value. These numbers are part of the message format, so
   they cannot be renumbered. 5 has no meaning here and the reader refuses it as unknown. */
enum {
  CODEC_NULL = 0,
  CODEC_TRUE = 1,
  CODEC_FALSE = 2,
  CODEC_INT32 = 3,
  CODEC_INT64 = 4,
  CODEC_FLOAT64 = 6,
  CODEC_STRING = 7,
  CODEC_UINT8_LIST = 8,
  CODEC_INT32_LIST = 9,
  CODEC_INT64_LIST = 10,
  CODEC_FLOAT64_LIST = 11,
  CODEC_LIST = 12,
  CODEC_MAP = 13,
  CODEC_FLOAT32_LIST = 14,
};

/* Holds no state: each encoding or decoding keeps its buffer and position in local variables, so
   one codec can serve several channels. */
struct _FlStandardMethodCodec {
  GObject parent_instance;
};

G_DEFINE_FINAL_TYPE(FlStandardMethodCodec, fl_standard_method_codec, G_TYPE_OBJECT)

static void fl_standard_method_codec_class_init(FlStandardMethodCodecClass* klass) { (void)klass; }
static void fl_standard_method_codec_init(FlStandardMethodCodec* self) { (void)self; }

FlStandardMethodCodec* fl_standard_method_codec_new(void) {
  return g_object_new(FL_TYPE_STANDARD_METHOD_CODEC, NULL);
}

G_DEFINE_QUARK(fl-codec-error-quark, fl_codec_error)

/* ---- Writing --------------------------------------------------------- */

static void codec_write_byte(GByteArray* out, uint8_t byte) { g_byte_array_append(out, &byte, 1); }

/* Appends the low width bytes of value, lowest first, whatever the machine's own byte order. For
   example, 0x1234 with width 2 gives 0x34, 0x12. width must not exceed 8, the size of the buffer. */
static void codec_write_le(GByteArray* out, uint64_t value, int width) {
  uint8_t bytes[8];
  for (int i = 0; i < width; i++) bytes[i] = (uint8_t)(value >> (8 * i));
  g_byte_array_append(out, bytes, (guint)width);
}

/* Sizes below 254 take one byte; 254 and 255 are markers for a 2-byte or a 4-byte size that
   follows. For example, 253 is written as the single byte 253, 254 as 254, 0xfe, 0x00, and 300
   (0x012c) as 254, 0x2c, 0x01. */
static void codec_write_size(GByteArray* out, size_t size) {
  if (size < 254) {
    codec_write_byte(out, (uint8_t)size);
  } else if (size <= 0xffff) {
    codec_write_byte(out, 254);
    codec_write_le(out, size, 2);
  } else {
    codec_write_byte(out, 255);
    codec_write_le(out, size, 4);
  }
}

/* Pads with zero bytes up to a multiple of alignment, counted from the start of the whole message
   and not of the value. At length 5 with alignment 8, three bytes are added. codec_read_align
   skips the same number. */
static void codec_write_align(GByteArray* out, guint alignment) {
  while (out->len % alignment != 0) codec_write_byte(out, 0);
}

/* A list of 4- or 8-byte numbers: type, size, alignment, little-endian elements. */
static void codec_write_typed_list(GByteArray* out, FlValue* value) {
  const size_t length = fl_value_get_length(value);
  const uint8_t* data = NULL;
  uint8_t type = 0;
  size_t element_size = 4;
  switch (fl_value_get_type(value)) {
    case FL_VALUE_TYPE_INT32_LIST:
      type = CODEC_INT32_LIST;
      data = (const uint8_t*)fl_value_get_int32_list(value);
      break;
    case FL_VALUE_TYPE_FLOAT32_LIST:
      type = CODEC_FLOAT32_LIST;
      data = (const uint8_t*)fl_value_get_float32_list(value);
      break;
    case FL_VALUE_TYPE_INT64_LIST:
      type = CODEC_INT64_LIST;
      data = (const uint8_t*)fl_value_get_int64_list(value);
      element_size = 8;
      break;
    /* codec_write_value sends four list types here, so this case is the 64-bit float list. */
    default:
      type = CODEC_FLOAT64_LIST;
      data = (const uint8_t*)fl_value_get_float_list(value);
      element_size = 8;
      break;
  }
  codec_write_byte(out, type);
  codec_write_size(out, length);
  /* The padding comes after the size and is written for an empty list as well; the reader expects
     it there. */
  codec_write_align(out, (guint)element_size);
  for (size_t i = 0; i < length; i++) {
    uint64_t element = 0;
    if (element_size == 4) {
      uint32_t narrow;
      /* Going through a uint32_t gives the right number on machines of either byte order; copying
         4 bytes straight into element would fill its high half on a big-endian one. */
      memcpy(&narrow, data + 4 * i, 4);
      element = narrow;
    } else {
      memcpy(&element, data + 8 * i, 8);
    }
    codec_write_le(out, element, (int)element_size);
  }
}

/* Appends one value and, for lists and maps, calls itself for what they contain. On failure error
   is set and out may hold part of the value, so the callers throw the buffer away. */
static gboolean codec_write_value(GByteArray* out, FlValue* value, GError** error) {
  /* A C NULL is written like a null value, which lets a method call be encoded without arguments. */
  if (value == NULL) {
    codec_write_byte(out, CODEC_NULL);
    return TRUE;
  }
  const size_t length = fl_value_get_length(value);
  switch (fl_value_get_type(value)) {
    case FL_VALUE_TYPE_NULL:
      codec_write_byte(out, CODEC_NULL);
      return TRUE;
    case FL_VALUE_TYPE_BOOL:
      codec_write_byte(out, fl_value_get_bool(value) ? CODEC_TRUE : CODEC_FALSE);
      return TRUE;
    case FL_VALUE_TYPE_INT: {
      const int64_t number = fl_value_get_int(value);
      /* The shorter form is used whenever the number fits. For example, 2147483647 takes type 3
         and 4 bytes, while 2147483648 takes type 4 and 8 bytes. The reader turns both into the
         same kind of value. */
      if (number >= G_MININT32 && number <= G_MAXINT32) {
        codec_write_byte(out, CODEC_INT32);
        /* The conversion to unsigned keeps the two's complement bits, so the low four bytes of -1
           are ff ff ff ff. */
        codec_write_le(out, (uint64_t)number, 4);
      } else {
        codec_write_byte(out, CODEC_INT64);
        codec_write_le(out, (uint64_t)number, 8);
      }
      return TRUE;
    }
    case FL_VALUE_TYPE_FLOAT: {
      const double number = fl_value_get_float(value);
      uint64_t bits;
      memcpy(&bits, &number, sizeof bits);
      codec_write_byte(out, CODEC_FLOAT64);
      /* Padding follows the type byte. With the type at offset 0, seven zero bytes are added and
         the number starts at offset 8. */
      codec_write_align(out, 8);
      codec_write_le(out, bits, 8);
      return TRUE;
    }
    case FL_VALUE_TYPE_STRING: {
      const gchar* text = fl_value_get_string(value);
      /* Also refuses text with a zero byte inside, since g_utf8_validate_len treats that as
         invalid. The reader makes the same test, so a string written here is accepted there. */
      if (!g_utf8_validate_len(text, length, NULL)) {
        g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_UNSUPPORTED, "string is not valid UTF-8");
        return FALSE;
      }
      codec_write_byte(out, CODEC_STRING);
      codec_write_size(out, length);
      g_byte_array_append(out, (const guint8*)text, (guint)length);
      return TRUE;
    }
    case FL_VALUE_TYPE_UINT8_LIST:
      codec_write_byte(out, CODEC_UINT8_LIST);
      codec_write_size(out, length);
      /* Single bytes need neither alignment nor reordering, so they are appended as one block. */
      g_byte_array_append(out, fl_value_get_uint8_list(value), (guint)length);
      return TRUE;
    case FL_VALUE_TYPE_INT32_LIST:
    case FL_VALUE_TYPE_FLOAT32_LIST:
    case FL_VALUE_TYPE_INT64_LIST:
    case FL_VALUE_TYPE_FLOAT_LIST:
      codec_write_typed_list(out, value);
      return TRUE;
    case FL_VALUE_TYPE_LIST:
      codec_write_byte(out, CODEC_LIST);
      codec_write_size(out, length);
      for (size_t i = 0; i < length; i++) {
        /* One element that cannot be written fails the whole message. */
        if (!codec_write_value(out, fl_value_get_list_value(value, i), error)) return FALSE;
      }
      return TRUE;
    case FL_VALUE_TYPE_MAP:
      codec_write_byte(out, CODEC_MAP);
      codec_write_size(out, length);
      for (size_t i = 0; i < length; i++) {
        /* Each entry is its key followed by its value, and the size above counts entries, not
           values. */
        if (!codec_write_value(out, fl_value_get_map_key(value, i), error) ||
            !codec_write_value(out, fl_value_get_map_value(value, i), error)) {
          return FALSE;
        }
      }
      return TRUE;
  }
  /* Reached for a value type that the switch does not list. */
  g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_UNSUPPORTED, "unknown value type");
  return FALSE;
}

/* ---- Reading --------------------------------------------------------- */

typedef struct {
  /* Borrowed from the message, which has to outlive the reader. */
  const uint8_t* data;
  size_t size;
  /* Stays at or below size: each read checks what is left before it moves on, so size - offset
     cannot wrap around. */
  size_t offset;
} CodecReader;

static gboolean codec_out_of_data(GError** error) {
  g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_OUT_OF_DATA, "message ends before its value");
  return FALSE;
}

static gboolean codec_read_le(CodecReader* in, int width, uint64_t* value, GError** error) {
  if (in->size - in->offset < (size_t)width) return codec_out_of_data(error);
  uint64_t result = 0;
  /* The cast comes before the shift, because a byte would otherwise be shifted as an int, which is
     too narrow for the upper bytes of an 8-byte number. */
  for (int i = 0; i < width; i++) result |= (uint64_t)in->data[in->offset + (size_t)i] << (8 * i);
  in->offset += (size_t)width;
  *value = result;
  return TRUE;
}

/* Reads what codec_write_size wrote. A first byte up to 253 is the size itself; 254, 0x2c, 0x01
   gives 300. */
static gboolean codec_read_size(CodecReader* in, size_t* size, GError** error) {
  uint64_t first;
  if (!codec_read_le(in, 1, &first, error)) return FALSE;
  uint64_t value = first;
  if (first == 254 && !codec_read_le(in, 2, &value, error)) return FALSE;
  /* Tests first and not value, which may already hold a 2-byte size that happens to be 255. */
  if (first == 255 && !codec_read_le(in, 4, &value, error)) return FALSE;
  *size = (size_t)value;
  return TRUE;
}

static gboolean codec_read_align(CodecReader* in, size_t alignment, GError** error) {
  /* At offset 5 with alignment 8 this gives 3. At offset 16 the inner part gives 8, and the outer
     remainder turns that into 0. */
  const size_t padding = (alignment - in->offset % alignment) % alignment;
  if (in->size - in->offset < padding) return codec_out_of_data(error);
  in->offset += padding;
  return TRUE;
}

/* The next count elements of element_size bytes, after alignment; NULL on error. */
static const uint8_t* codec_read_block(CodecReader* in, size_t count, size_t element_size, GError** error) {
  if (element_size > 1 && !codec_read_align(in, element_size, error)) return NULL;
  /* Dividing what is left avoids count * element_size, which could overflow where size_t has 32
     bits: a count read from the message can be as large as 4294967295. */
  if (count > (in->size - in->offset) / element_size) {
    codec_out_of_data(error);
    return NULL;
  }
  /* Not NULL even for a count of 0, because the value's type byte has already been read from the
     same data. Callers can therefore take NULL as failure. */
  const uint8_t* start = in->data + in->offset;
  in->offset += count * element_size;
  return start;
}

/* Little-endian elements to the machine's order, in place. */
static void codec_elements_from_le(uint8_t* data, size_t count, size_t element_size) {
  for (size_t i = 0; i < count; i++) {
    /* An element is put together completely before its own bytes are overwritten, which is what
       makes the work in place possible. On a little-endian machine the bytes stay as they were. */
    uint64_t element = 0;
    for (size_t b = 0; b < element_size; b++) element |= (uint64_t)data[i * element_size + b] << (8 * b);
    if (element_size == 4) {
      uint32_t narrow = (uint32_t)element;
      memcpy(data + i * element_size, &narrow, 4);
    } else {
      memcpy(data + i * element_size, &element, 8);
    }
  }
}

/* Reads one value at the reader's position and moves past it. Returns a new reference, or NULL
   with error set. A null in the message comes back as a null FlValue, so C NULL means failure and
   nothing else. */
static FlValue* codec_read_value(CodecReader* in, int depth, GError** error) {
  /* The outermost value has depth 0. A list at depth 256 is still read, but an element in it would
     have depth 257 and is refused. */
  if (depth > CODEC_MAX_DEPTH) {
    g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "values nested too deep");
    return NULL;
  }
  uint64_t type;
  if (!codec_read_le(in, 1, &type, error)) return NULL;
  switch (type) {
    case CODEC_NULL:
      return fl_value_new_null();
    case CODEC_TRUE:
      return fl_value_new_bool(TRUE);
    case CODEC_FALSE:
      return fl_value_new_bool(FALSE);
    case CODEC_INT32: {
      uint64_t bits;
      if (!codec_read_le(in, 4, &bits, error)) return NULL;
      /* Narrowing to 32 bits first brings the sign back: ff ff ff ff becomes -1 and not
         4294967295. */
      return fl_value_new_int((int32_t)(uint32_t)bits);
    }
    case CODEC_INT64: {
      uint64_t bits;
      if (!codec_read_le(in, 8, &bits, error)) return NULL;
      return fl_value_new_int((int64_t)bits);
    }
    case CODEC_FLOAT64: {
      uint64_t bits;
      /* The padding depends on the offset in the whole message, so the reader must have consumed
         the same leading bytes that the writer wrote. */
      if (!codec_read_align(in, 8, error) || !codec_read_le(in, 8, &bits, error)) return NULL;
      double number;
      memcpy(&number, &bits, sizeof number);
      return fl_value_new_float(number);
    }
    case CODEC_STRING: {
      size_t length;
      if (!codec_read_size(in, &length, error)) return NULL;
      /* The length is checked against the rest of the message before the text is looked at. The
         block is not zero-terminated, hence the sized calls below. */
      const uint8_t* text = codec_read_block(in, length, 1, error);
      if (text == NULL) return NULL;
      if (!g_utf8_validate_len((const gchar*)text, length, NULL)) {
        g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "string is not valid UTF-8");
        return NULL;
      }
      return fl_value_new_string_sized((const gchar*)text, length);
    }
    case CODEC_UINT8_LIST: {
      size_t count;
      if (!codec_read_size(in, &count, error)) return NULL;
      const uint8_t* data = codec_read_block(in, count, 1, error);
      return data == NULL ? NULL : fl_value_new_uint8_list(data, count);
    }
    case CODEC_INT32_LIST:
    case CODEC_FLOAT32_LIST:
    case CODEC_INT64_LIST:
    case CODEC_FLOAT64_LIST: {
      /* Decides both the padding and the length of the block, so it has to agree with element_size
         in codec_write_typed_list. */
      const size_t element_size = (type == CODEC_INT32_LIST || type == CODEC_FLOAT32_LIST) ? 4 : 8;
      size_t count;
      if (!codec_read_size(in, &count, error)) return NULL;
      const uint8_t* data = codec_read_block(in, count, element_size, error);
      if (data == NULL) return NULL;
      /* The message must not be changed, and its block is aligned relative to the message start,
         not necessarily in memory. The copy can be both reordered and read as numbers. For an
         empty list g_memdup2 returns NULL, and no element is converted. */
      uint8_t* copy = g_memdup2(data, count * element_size);
      codec_elements_from_le(copy, count, element_size);
      FlValue* value = NULL;
      if (type == CODEC_INT32_LIST) value = fl_value_new_int32_list((const int32_t*)(void*)copy, count);
      else if (type == CODEC_FLOAT32_LIST) value = fl_value_new_float32_list((const float*)(void*)copy, count);
      else if (type == CODEC_INT64_LIST) value = fl_value_new_int64_list((const int64_t*)(void*)copy, count);
      else value = fl_value_new_float_list((const double*)(void*)copy, count);
      g_free(copy);
      return value;
    }
    case CODEC_LIST:
    case CODEC_MAP: {
      size_t count;
      if (!codec_read_size(in, &count, error)) return NULL;
      /* Each element takes at least one byte: refuse counts the message cannot hold. */
      if (count > in->size - in->offset) {
        codec_out_of_data(error);
        return NULL;
      }
      FlValue* container = type == CODEC_LIST ? fl_value_new_list() : fl_value_new_map();
      for (size_t i = 0; i < count; i++) {
        FlValue* first = codec_read_value(in, depth + 1, error);
        if (first == NULL) {
          /* Releases the container together with the elements already put into it. */
          fl_value_unref(container);
          return NULL;
        }
        if (type == CODEC_LIST) {
          /* The container takes over the reference, so there is nothing to release here. */
          fl_value_append_take(container, first);
          continue;
        }
        FlValue* second = codec_read_value(in, depth + 1, error);
        if (second == NULL) {
          /* The key has not been put into the map yet, so it has to be released separately. */
          fl_value_unref(first);
          fl_value_unref(container);
          return NULL;
        }
        fl_value_set_take(container, first, second);
      }
      return container;
    }
    default:
      g_set_error(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "unknown value type %u", (unsigned)type);
      return NULL;
  }
}

static CodecReader codec_reader(GBytes* message) {
  CodecReader reader = {NULL, 0, 0};
  /* A missing message is read like one of zero bytes. */
  if (message != NULL) reader.data = g_bytes_get_data(message, &reader.size);
  return reader;
}

static gboolean codec_expect_end(CodecReader* in, GError** error) {
  /* A message must be used up exactly; bytes after a complete value mean that the two sides
     disagree about the format. */
  if (in->offset == in->size) return TRUE;
  g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "bytes left after the message");
  return FALSE;
}

/* ---- Values ---------------------------------------------------------- */

GBytes* fl_standard_method_codec_encode_value(FlStandardMethodCodec* codec, FlValue* value, GError** error) {
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), NULL);
  GByteArray* out = g_byte_array_new();
  if (!codec_write_value(out, value, error)) {
    /* Drops whatever was written before the failure, so a caller gets a complete message or NULL. */
    g_byte_array_unref(out);
    return NULL;
  }
  /* Hands the buffer over to the new GBytes and frees the array itself. */
  return g_byte_array_free_to_bytes(out);
}

FlValue* fl_standard_method_codec_decode_value(FlStandardMethodCodec* codec, GBytes* message, GError** error) {
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), NULL);
  CodecReader in = codec_reader(message);
  FlValue* value = codec_read_value(&in, 0, error);
  /* When reading failed, error is already set and must not be set again, so the end is checked
     just for a value that was read. */
  if (value != NULL && !codec_expect_end(&in, error)) {
    fl_value_unref(value);
    return NULL;
  }
  return value;
}

/* ---- Method calls ---------------------------------------------------- */

GBytes* fl_standard_method_codec_encode_method_call(FlStandardMethodCodec* codec, const gchar* name, FlValue* args,
                                                    GError** error) {
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), NULL);
  g_return_val_if_fail(name != NULL, NULL);
  /* Wrapping the name in a value sends it through the same writer, which also checks that it is
     valid UTF-8. */
  g_autoptr(FlValue) name_value = fl_value_new_string(name);
  GByteArray* out = g_byte_array_new();
  /* Both values go into one buffer, so padding in the arguments counts the name's bytes too. The
     name "go" with NULL arguments gives 7, 2, 'g', 'o', 0. */
  if (!codec_write_value(out, name_value, error) || !codec_write_value(out, args, error)) {
    g_byte_array_unref(out);
    return NULL;
  }
  return g_byte_array_free_to_bytes(out);
}

gboolean fl_standard_method_codec_decode_method_call(FlStandardMethodCodec* codec, GBytes* message, gchar** name,
                                                     FlValue** args, GError** error) {
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), FALSE);
  g_return_val_if_fail(name != NULL && args != NULL, FALSE);
  CodecReader in = codec_reader(message);
  /* Both values are held in local variables that release themselves, and the results are stored
     after the last check. An early return leaves the caller's name and args as they were. */
  g_autoptr(FlValue) name_value = codec_read_value(&in, 0, error);
  if (name_value == NULL) return FALSE;
  if (fl_value_get_type(name_value) != FL_VALUE_TYPE_STRING) {
    g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "method name is not a string");
    return FALSE;
  }
  g_autoptr(FlValue) args_value = codec_read_value(&in, 0, error);
  /* The arguments must be present, if just as a null value; a message that stops after the name is
     refused. */
  if (args_value == NULL || !codec_expect_end(&in, error)) return FALSE;
  *name = g_strndup(fl_value_get_string(name_value), fl_value_get_length(name_value));
  *args = g_steal_pointer(&args_value);
  return TRUE;
}

/* ---- Responses ------------------------------------------------------- */

GBytes* fl_standard_method_codec_encode_response(FlStandardMethodCodec* codec, FlMethodResponse* response,
                                                 GError** error) {
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), NULL);
  g_return_val_if_fail(FL_IS_METHOD_RESPONSE(response), NULL);
  GByteArray* out = g_byte_array_new();
  /* Stays TRUE for a not-implemented response, which writes nothing and cannot fail. */
  gboolean written = TRUE;
  switch (fl_method_response_get_kind(response)) {
    case FL_METHOD_RESPONSE_SUCCESS:
      /* The leading byte, 0 for success and 1 for an error, counts towards the alignment. A float
         result has its type at offset 1 and six padding bytes, and its number starts at offset 8. */
      codec_write_byte(out, 0);
      written = codec_write_value(out, fl_method_response_get_value(response), error);
      break;
    case FL_METHOD_RESPONSE_ERROR: {
      codec_write_byte(out, 1);
      g_autoptr(FlValue) code = fl_value_new_string(fl_method_response_get_error_code(response));
      const gchar* text = fl_method_response_get_error_message(response);
      g_autoptr(FlValue) message = text != NULL ? fl_value_new_string(text) : fl_value_new_null();
      /* The order code, message, details is what the decoder expects. The chain stops at the first
         failure, so error is set once. */
      written = codec_write_value(out, code, error) && codec_write_value(out, message, error) &&
                codec_write_value(out, fl_method_response_get_value(response), error);
      break;
    }
    case FL_METHOD_RESPONSE_NOT_IMPLEMENTED:
      /* The empty buffer is the answer: fl_standard_method_codec_decode_response takes zero bytes
         as not implemented. */
      break;
  }
  if (!written) {
    g_byte_array_unref(out);
    return NULL;
  }
  return g_byte_array_free_to_bytes(out);
}

FlMethodResponse* fl_standard_method_codec_decode_response(FlStandardMethodCodec* codec, GBytes* message,
                                                           GError** error) {
  g_return_val_if_fail(FL_IS_STANDARD_METHOD_CODEC(codec), NULL);
  CodecReader in = codec_reader(message);
  /* Tested before anything is read, since an empty message is a valid response here and not a
     truncated one. */
  if (in.size == 0) return fl_method_not_implemented_response_new();
  uint64_t envelope = 0;
  /* Cannot fail, because at least one byte is there, so the result and the error are not looked
     at. */
  codec_read_le(&in, 1, &envelope, NULL);
  if (envelope == 0) {
    g_autoptr(FlValue) result = codec_read_value(&in, 0, error);
    if (result == NULL || !codec_expect_end(&in, error)) return NULL;
    /* The response takes its own reference, and the local one is released on return. */
    return fl_method_success_response_new(result);
  }
  if (envelope != 1) {
    g_set_error(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "unknown response envelope %u", (unsigned)envelope);
    return NULL;
  }
  /* The parts are read one after the other, and each early return releases those already read. */
  g_autoptr(FlValue) code = codec_read_value(&in, 0, error);
  if (code == NULL) return NULL;
  g_autoptr(FlValue) text = codec_read_value(&in, 0, error);
  if (text == NULL) return NULL;
  g_autoptr(FlValue) details = codec_read_value(&in, 0, error);
  if (details == NULL) return NULL;
  /* A stack trace may follow the details: accepted and not kept. */
  if (in.offset < in.size) {
    g_autoptr(FlValue) stack = codec_read_value(&in, 0, error);
    /* The extra value still has to be well formed; reading it moves the position on for the end
       check below. */
    if (stack == NULL) return NULL;
  }
  if (!codec_expect_end(&in, error)) return NULL;
  /* The message may be null as well as a string, matching what the encoder writes for an error
     without a message. */
  const gboolean text_ok = fl_value_get_type(text) == FL_VALUE_TYPE_STRING || fl_value_get_type(text) == FL_VALUE_TYPE_NULL;
  /* The types are checked after the whole message has been read, so truncated or trailing data is
     reported ahead of a wrong type. */
  if (fl_value_get_type(code) != FL_VALUE_TYPE_STRING || !text_ok) {
    g_set_error_literal(error, FL_CODEC_ERROR, FL_CODEC_ERROR_MALFORMED, "error response of the wrong shape");
    return NULL;
  }
  /* The new response copies both strings and takes its own reference to the details, so the local
     values can be released on return. */
  return fl_method_error_response_new(fl_value_get_string(code),
                                      fl_value_get_type(text) == FL_VALUE_TYPE_STRING ? fl_value_get_string(text) : NULL,
                                      details);
}
