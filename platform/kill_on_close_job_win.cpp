/*
 * Creates an unnamed job object, sets its kill-on-close limit and returns the handle, which the
 * caller then owns.
 */
#include "platform/kill_on_close_job_win.h"
#include "platform/error.h"

namespace platform {

HANDLE createKillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        throw lastError("create job object");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        // Built before CloseHandle, which may change the last error code.
        const Error error = lastError("limit job object");
        CloseHandle(job);
        throw error;
    }
    return job;
}

} // namespace platform
