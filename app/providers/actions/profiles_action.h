#pragma once
// The operations on stored profiles that reach beyond the list itself:
// storing a profile (it becomes current when none is), downloading a URL
// profile again with the core's check and merging the result into what is
// stored meanwhile (then re-applying what uses it), the timed pass over the
// due subscriptions, deleting a profile with its file and what the core made
// for it, and adding a profile from a link (a subscription URL, possibly
// age-encrypted, or proxy share links). ProfilesAction keeps no state of its
// own.

#include "models/profile.h"
#include "models/profile_download.h"
#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>
#include <vector>

class ProfilesAction : public ActionNotifier {
public:
    // Stores the profile; makes it current when no profile is current.
    void putProfile(Profile profile);
    // Stores the given profile, downloads it again and stores the merge of
    // the download (label when the stored one is blank, subscription figures,
    // update time) into the profile as stored then, and re-applies the
    // current profile when it is this one (debounced) or a custom profile
    // using it as a proxy provider (forced). A profile deleted during the
    // download stays deleted and loses the file just written; a profile whose
    // URL changed meanwhile takes nothing from the download. With
    // `showLoading` its updating key is held while it runs. Download and
    // validation failures reach the caller.
    QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
    // Updates every due URL profile (auto-update on, never updated or its
    // interval passed), one after another; a failure is logged and the pass
    // goes on. Never fails.
    QCoro::Task<void> autoUpdateProfiles();
    // Deletes the profile, its file and the core's traces; when it was
    // current, the first remaining profile becomes current, or, when none
    // remains, none is current and the VPN is switched off. Fails only when
    // the database delete fails.
    QCoro::Task<void> deleteProfile(std::int64_t id);
    // Removes the profile's file and asks the core to forget the profile;
    // never fails (failures are logged).
    QCoro::Task<void> clearEffect(std::int64_t id);

    // A link handed to the app becomes a new profile (shown on the profiles
    // page, busy flag of the profiles on); failures are shown to the user.
    QCoro::Task<void> addProfileFromLink(std::string link);
    // The subscription downloaded; an age-encrypted one asks the user for
    // its key once.
    QCoro::Task<Profile> _withAgeSecretKey(Profile profile);
    // A file profile holding the proxies the core reads from the links,
    // each under a unique name.
    QCoro::Task<Profile> _fromShareLinks(Profile profile, std::vector<std::string> links);
    void _showProfiles();

    // The profile downloaded and checked by the core, its file replaced.
    QCoro::Task<Profile> _download(Profile profile);
    // The core's check of a downloaded file.
    ProfileValidator validator() const;

    // Records one selection in the current profile (nothing without one, or
    // when it already holds it).
    void updateCurrentSelectedMap(const std::string &groupName, const std::string &proxyName);
};

extern const ActionProvider<ProfilesAction> profilesActionProvider;

