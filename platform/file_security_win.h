#pragma once
// The access rules of the files that the app creates on Windows (Windows
// only): the signed-in user and LocalSystem, nobody else.

#include <windows.h>

#include <vector>

namespace platform {

// Security attributes whose protected DACL grants the current user full
// access, LocalSystem read access and nobody else anything, so that nothing
// is inherited from the folder. LocalSystem is the account of the helper
// service, and so of the core that it starts: that core reads files the app
// writes (the running configuration, the profiles, a download being checked)
// by path. Throws platform::Error when the current user cannot be read.
class UserAndSystemFileSecurity {
public:
    UserAndSystemFileSecurity();
    ~UserAndSystemFileSecurity();
    UserAndSystemFileSecurity(const UserAndSystemFileSecurity &) = delete;
    UserAndSystemFileSecurity &operator=(const UserAndSystemFileSecurity &) = delete;

    // Valid while this object lives; not inheritable.
    SECURITY_ATTRIBUTES *attributes() { return &_attributes; }

private:
    std::vector<unsigned char> _tokenUser;
    alignas(SID) unsigned char _systemSid[SECURITY_MAX_SID_SIZE] = {};
    PACL _acl = nullptr;
    SECURITY_DESCRIPTOR _descriptor = {};
    SECURITY_ATTRIBUTES _attributes = {};
};

} // namespace platform
