#pragma once
// The operations on stored profiles that reach beyond the list itself:
// storing a profile (it becomes current when none is), downloading a URL
// profile again with the core's check and merging the result into what is
// stored meanwhile, and deleting a profile with its file and what the core
// made for it. ProfilesAction keeps no state of its own.
//
// What happens after an update of the current profile (its re-application)
// and after the last profile went (the VPN switched off) belongs to the
// setup action; until that exists here, neither follow-up runs.

#include "models/profile.h"
#include "models/profile_download.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>

class ProfilesAction : public ActionNotifier {
public:
    // Stores the profile; makes it current when no profile is current.
    void putProfile(Profile profile);
    // Stores the given profile, downloads it again and stores the merge of
    // the download (label when the stored one is blank, subscription figures,
    // update time) into the profile as stored then. A profile deleted during
    // the download stays deleted and loses the file just written. With
    // `showLoading` its updating key is held while it runs. Download and
    // validation failures reach the caller.
    QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
    // Deletes the profile, its file and the core's traces; when it was
    // current, the first remaining profile becomes current (none when none
    // remains). Fails only when the database delete fails.
    QCoro::Task<void> deleteProfile(std::int64_t id);
    // Removes the profile's file and asks the core to forget the profile;
    // never fails (failures are logged).
    QCoro::Task<void> clearEffect(std::int64_t id);

    // The profile downloaded and checked by the core, its file replaced.
    QCoro::Task<Profile> _download(Profile profile);
    // The core's check of a downloaded file.
    ProfileValidator validator() const;

    // Records one selection in the current profile (nothing without one, or
    // when it already holds it).
    void updateCurrentSelectedMap(const std::string &groupName, const std::string &proxyName);
};

extern const ActionProvider<ProfilesAction> profilesActionProvider;
