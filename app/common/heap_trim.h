#pragma once
// Free heap memory back to the system. The C library keeps the blocks the
// app frees for later use (in the main heap and in one arena per thread
// that allocated), so after start-up's peak (the profile's parse) or a large
// release (the map's meshes and layer buffers) the resident size stays at
// the peak until they are returned. Where the library returns freed memory
// by itself (Windows), both calls do nothing.
//
//   HeapTrim::returnFreeMemorySoon(std::chrono::seconds(1));

#include <chrono>

namespace HeapTrim {

// Returns the free memory of every arena now.
void returnFreeMemory();

// Returns it once `delay` has passed; a pending return is put off to the
// later time, never brought forward. On the thread of the application object.
void returnFreeMemorySoon(std::chrono::milliseconds delay);

} // namespace HeapTrim
