#pragma once
// Windows only: a job object that ends every process in it when its last
// handle closes, which is how the helper's and the app's cores are confined.

#include <windows.h>

namespace platform {

// A new job with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE and no other limit; its
// handle is not inheritable, so no child keeps the job alive. Throws
// platform::Error.
HANDLE createKillOnCloseJob();

} // namespace platform
