#pragma once
// Salvaging reads of stored JSON: the settings records, the override records
// and the database's JSON columns read damaged data through these two calls
// instead of failing the whole read.
//
//   Config config = decodeSalvaging("config", object, &Config::strictFromJson);
//   auto map = decodeOrRestoreDefault("string map",
//       [&] { return readStringMap(text); }, [] { return StringMap(); });
//
// decodeSalvaging(label, object, reader): returns reader(object) when that
// succeeds. Otherwise it rebuilds the object without its damaged entries,
// logs once
//   "Discarded damaged <label> values <paths>: <compactError(first error)>"
// and returns the reader's result on the rebuilt object; when even that fails,
// the reader's error goes to the caller. A path names a dropped entry: keys
// from the top joined by ".", a list item as "[index]" behind its list's path
// (vpnProps.enable, excludeSSIDs[2]); the paths are listed in the order of the
// stored document, joined by ", ". A list or object that loses every entry is
// dropped as a whole and reported by its own path.
//
// How the rebuild finds the damage: entries are REMOVED from the whole
// object, never re-added one by one. When the reader throws a JsonReadError
// whose path names a value of the candidate (every reader built on
// models/record.h does), exactly that value is removed (with a list or
// object that it leaves empty) and the reader runs again, so a record whose
// members are only valid together (required members) keeps its good members.
// The list and map readers of models/record.h read their entries one by one
// and hand the error of an entry to the salvage while it reads
// (`entryFailed`): it removes the damaged value there and then, and the
// reader goes on with the entry without it (or with the next entry) instead
// of reading the whole object again, so a list with thousands of damaged
// items costs about one read. A reader that reads a changed copy of its
// object (an older form folded in) says so with a ReadingCopyScope, and the
// salvage finds its entries in the copy as well. Readers that throw other
// errors, or name no value, fall back to the entry-by-entry rebuild: the entries of each
// damaged object or list are added back in order, each kept when the reader
// accepts the object built so far with it (descending into nested objects
// and lists).
//
// Only the outermost salvage of a thread logs: readers that salvage on their
// own (nested records) stay silent while an outer salvage probes them. The
// nesting counter is per thread, so readers may run on workers and on the
// database thread at the same time.
//
// The reader may be any callable taking `const Json &` (a function pointer,
// a lambda); it must be repeatable: it is called once per candidate.

#include "common/json/json.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace salvaging_detail {

// How a salvage removes what the reader names: `whileReading` takes the
// errors of list and map entries while the reader reads; `rereading` runs
// the reader again after each removal (the plain form, quadratic in the
// number of damaged entries; kept to check the other against).
enum class SalvageMethod { whileReading, rereading };

struct SalvageResult {
    Json object;
    std::vector<std::string> discardedPaths;
    // True when the last candidate given to the acceptance test was `object`
    // and the reader accepted it, so its result can be used as is.
    bool lastTestAccepted = false;
};

// Rebuilds `object` (a JSON object); `accept` throws when the reader refuses a
// candidate. Every call of `accept` runs inside a probe scope.
SalvageResult salvage(const Json &object, const std::function<void(const Json &)> &accept,
                      SalvageMethod method = SalvageMethod::whileReading);

// Receives, while a salvage reads, the error of one entry of a list or an
// object being read entry by entry (see entryFailed).
class EntryHandler {
public:
    virtual ~EntryHandler() = default;
    virtual const Json *entryFailed(const Json &container, const JsonPathSegment &entry, const JsonReadError &error) = 0;
    // `copy`, a changed copy of `original`, is read in its place until the
    // matching copyEnded (see ReadingCopyScope).
    virtual void copyStarted(const Json &original, const Json &copy) = 0;
    virtual void copyEnded() = 0;
};

// Sets the handler of this thread for its lifetime (none: entry errors go
// their normal way, as inside a nested salvage or a read with a fallback).
class EntryHandlerScope {
public:
    explicit EntryHandlerScope(EntryHandler *handler);
    ~EntryHandlerScope();
    EntryHandlerScope(const EntryHandlerScope &) = delete;
    EntryHandlerScope &operator=(const EntryHandlerScope &) = delete;

private:
    EntryHandler *_previous;
};

// For a reader of entries one by one: the entry `entry` of `container` (an
// index of a list, a key of an object) failed with `error`. Gives nullptr
// when the error goes on its way (no salvage reads, or the damage is not the
// entry's alone), `skippedEntry()` when the entry was removed (read on with
// the next one), or the entry without its damaged part, to be read instead.
const Json *entryFailed(const Json &container, const JsonPathSegment &entry, const JsonReadError &error);
const Json *skippedEntry();

// Logs through CommonPrint unless an outer salvage of this thread is probing.
void logDiscarded(const std::string &message);

// Counts one run of a salvaging reader (salvageReadCount).
void countRead();

std::string discardedLine(std::string_view label, const std::vector<std::string> &paths, const std::exception_ptr &error);
std::string restoredLine(std::string_view label, const std::exception_ptr &error);

// Raises the probe depth of this thread for its lifetime.
class ProbeScope {
public:
    ProbeScope();
    ~ProbeScope();
    ProbeScope(const ProbeScope &) = delete;
    ProbeScope &operator=(const ProbeScope &) = delete;
};

} // namespace salvaging_detail

// The probe depth of the calling thread (0 outside any salvage).
int salvageProbeDepth();

// How many times the readers given to decodeSalvaging have run on the calling
// thread, nested salvages included: a read costs one when nothing is damaged,
// and salvaging adds the reads of its candidates.
std::uint64_t salvageReadCount();

// For a reader that reads a changed copy of the object it was given (an
// older form folded in, columns laid over stored options) instead of the
// object itself: while the scope lives, a salvage that is reading finds its
// list and map entries in `copy` wherever the copy holds them unchanged, so
// their damage is taken out while the copy is read, as in the object itself,
// instead of costing a read of the whole object each. The change may replace
// values and add new members at the end of objects; it must not depend on
// entries of lists and maps that are read entry by entry (they may go while
// the copy is read). Does nothing when no salvage is reading or when `copy`
// is `original`. Both must outlive the scope.
//
//   const std::optional<Json> folded = withOlderForm(json);
//   const Json &read = folded ? *folded : json;
//   const ReadingCopyScope readingCopy(json, read);
//   return records::readRecord<Foo>(read);
class ReadingCopyScope {
public:
    ReadingCopyScope(const Json &original, const Json &copy);
    ~ReadingCopyScope();
    ReadingCopyScope(const ReadingCopyScope &) = delete;
    ReadingCopyScope &operator=(const ReadingCopyScope &) = delete;

private:
    salvaging_detail::EntryHandler *_handler = nullptr;
};

// decodeSalvaging with the salvage's method chosen (tests compare the two).
template <class Reader>
auto decodeSalvagingWith(salvaging_detail::SalvageMethod method, std::string_view label, const Json &object,
                         Reader &&fromJson) -> std::remove_cvref_t<std::invoke_result_t<Reader &, const Json &>>
{
    using Result = std::remove_cvref_t<std::invoke_result_t<Reader &, const Json &>>;
    // An outer salvage that is reading does not reach into this one's reads.
    const salvaging_detail::EntryHandlerScope own(nullptr);
    std::exception_ptr firstError;
    try {
        salvaging_detail::countRead();
        return std::invoke(fromJson, object);
    } catch (...) {
        firstError = std::current_exception();
    }
    if (!object.is_object())
        std::rethrow_exception(firstError);

    std::optional<Result> accepted;
    salvaging_detail::SalvageResult salvaged = salvaging_detail::salvage(
        object,
        [&](const Json &candidate) {
            accepted.reset();
            salvaging_detail::countRead();
            accepted.emplace(std::invoke(fromJson, candidate));
        },
        method);
    salvaging_detail::logDiscarded(salvaging_detail::discardedLine(label, salvaged.discardedPaths, firstError));
    if (salvaged.lastTestAccepted && accepted)
        return std::move(*accepted);
    salvaging_detail::ProbeScope probing;
    salvaging_detail::countRead();
    return std::invoke(fromJson, salvaged.object);
}

template <class Reader>
auto decodeSalvaging(std::string_view label, const Json &object, Reader &&fromJson)
    -> std::remove_cvref_t<std::invoke_result_t<Reader &, const Json &>>
{
    return decodeSalvagingWith(salvaging_detail::SalvageMethod::whileReading, label, object,
                               std::forward<Reader>(fromJson));
}

// Returns decode(); when it throws, logs
//   "Discarded damaged <label> and restored defaults: <compactError(error)>"
// (unless an outer salvage is probing) and returns fallback().
template <class Decode, class Fallback>
auto decodeOrRestoreDefault(std::string_view label, Decode &&decode, Fallback &&fallback)
    -> std::remove_cvref_t<std::invoke_result_t<Decode &>>
{
    try {
        const salvaging_detail::EntryHandlerScope own(nullptr);
        return std::invoke(decode);
    } catch (...) {
        salvaging_detail::logDiscarded(salvaging_detail::restoredLine(label, std::current_exception()));
    }
    return std::invoke(fallback);
}
