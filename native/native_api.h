#pragma once
// The C interface of the native library. Every operation is numbered
// (velnor::native::NativeOp) and takes its arguments as one encoded buffer
// (native/wire_codec.h). Asynchronous operations and streams report through
// the post function that the app installs: each report is one buffer that
// starts with a PostTag and is addressed to a port chosen by the app.

#include <cstdint>

#if defined(_WIN32)
#define VELNOR_NATIVE_EXPORT extern "C" __declspec(dllexport)
#else
#define VELNOR_NATIVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Receives one report; called from the library's own threads. The buffer is
// valid only during the call.
typedef void (*VelnorNativePostFn)(void *context, int64_t port, const uint8_t *data, int32_t length);

VELNOR_NATIVE_EXPORT uint32_t velnor_native_build_value(void);
VELNOR_NATIVE_EXPORT void velnor_native_set_post(VelnorNativePostFn post, void *context);
// Starts an asynchronous operation; its outcome is posted to `port`.
VELNOR_NATIVE_EXPORT void velnor_native_call_async(int32_t op, int64_t port, const uint8_t *args, int32_t length);
// Runs a synchronous operation. Returns 0 on success (the result in *out), 1
// on failure or 2 when a send named a client that is no longer connected (an
// encoded error text in *out for both). *out is freed with velnor_native_free;
// it is null when the result is empty.
VELNOR_NATIVE_EXPORT int32_t velnor_native_call_sync(int32_t op, const uint8_t *args, int32_t length, uint8_t **out,
                                                     int32_t *outLength);
VELNOR_NATIVE_EXPORT void velnor_native_free(uint8_t *buffer);
// Reference counting of server handles; the last release stops the server.
VELNOR_NATIVE_EXPORT void velnor_native_handle_retain(uint64_t handle);
VELNOR_NATIVE_EXPORT void velnor_native_handle_release(uint64_t handle);
// Time limit of one script evaluation (10 seconds unless changed).
VELNOR_NATIVE_EXPORT void velnor_native_set_script_time_limit_ms(int32_t milliseconds);
