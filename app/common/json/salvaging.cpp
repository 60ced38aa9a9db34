#include "common/json/salvaging.h"

#include "common/print.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>

namespace {

thread_local int probeDepth = 0;
thread_local std::uint64_t readCount = 0;
thread_local salvaging_detail::EntryHandler *entryHandler = nullptr;

// The candidate document as a tree whose nodes remember where they stood in
// the stored document, so that paths and their order refer to the stored
// document however many entries were removed since.
//
// An entry removed while the reader reads stays in its parent's list, marked
// removed, until that read has ended: the reader's indexes (and the paths of
// its errors) count the entries of the candidate it was given.
struct Node {
    JsonPathSegment original;     // key, or index in the stored list
    std::size_t position = 0;     // place among the stored entries of its parent
    Node *parent = nullptr;
    Json value;                   // the stored value, while not expanded
    bool expanded = false;
    bool isObject = false;        // kind of an expanded container
    bool removed = false;
    std::size_t live = 0;         // children not removed
    std::vector<std::unique_ptr<Node>> children;

    bool isContainer() const { return expanded || value.is_object() || value.is_array(); }

    void expand()
    {
        if (expanded)
            return;
        expanded = true;
        isObject = value.is_object();
        std::size_t index = 0;
        if (isObject) {
            auto &members = static_cast<Json::object_t::Container &>(value.get_ref<Json::object_t &>());
            children.reserve(members.size());
            for (auto &member : members) {
                auto child = std::make_unique<Node>();
                child->original = member.first;
                child->position = index++;
                child->parent = this;
                child->value = std::move(member.second);
                children.push_back(std::move(child));
            }
        } else {
            auto &items = value.get_ref<Json::array_t &>();
            children.reserve(items.size());
            for (auto &item : items) {
                auto child = std::make_unique<Node>();
                child->original = index;
                child->position = index++;
                child->parent = this;
                child->value = std::move(item);
                children.push_back(std::move(child));
            }
        }
        live = children.size();
        value = Json();
    }

    // Every container below this one expanded.
    void expandAll()
    {
        if (!isContainer())
            return;
        expand();
        for (auto &child : children)
            child->expandAll();
    }

    // Drops the removed entries from the lists (after a read has ended).
    void compact()
    {
        if (!expanded)
            return;
        if (live != children.size())
            std::erase_if(children, [](const std::unique_ptr<Node> &child) { return child->removed; });
        for (auto &child : children)
            child->compact();
    }

    void markRemoved()
    {
        removed = true;
        --parent->live;
    }

    Node *childByKey(const std::string &key) const
    {
        for (const auto &child : children) {
            if (!child->removed && std::get<std::string>(child->original) == key)
                return child.get();
        }
        return nullptr;
    }

    Json build() const
    {
        if (!expanded)
            return value;
        if (isObject) {
            Json object = Json::object();
            auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
            members.reserve(live);
            for (const auto &child : children) {
                if (!child->removed)
                    members.emplace_back(std::get<std::string>(child->original), child->build());
            }
            return object;
        }
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(live);
        for (const auto &child : children) {
            if (!child->removed)
                items.push_back(child->build());
        }
        return array;
    }
};

struct Discarded {
    std::vector<std::size_t> positions; // document order key
    JsonPath path;
};

Discarded describe(const Node &node)
{
    Discarded discarded;
    for (const Node *at = &node; at->parent; at = at->parent) {
        discarded.positions.push_back(at->position);
        discarded.path.push_back(at->original);
    }
    std::reverse(discarded.positions.begin(), discarded.positions.end());
    std::reverse(discarded.path.begin(), discarded.path.end());
    return discarded;
}

const Json skippedMarker;

class Salvager final : public salvaging_detail::EntryHandler {
public:
    Salvager(const Json &object, const std::function<void(const Json &)> &accept, salvaging_detail::SalvageMethod method)
        : _accept(accept), _whileReading(method == salvaging_detail::SalvageMethod::whileReading)
    {
        _root.value = object;
        _root.expand();
        if (_whileReading)
            _root.expandAll();
    }

    salvaging_detail::SalvageResult run()
    {
        salvaging_detail::SalvageResult result;
        result.lastTestAccepted = removeByErrorPaths();
        if (!result.lastTestAccepted)
            rebuildEntries(_root, _discarded);
        result.object = _root.build();
        result.discardedPaths = orderedPaths();
        return result;
    }

    const Json *entryFailed(const Json &container, const JsonPathSegment &entry, const JsonReadError &error) override
    {
        const auto found = _containers.find(&container);
        if (found == _containers.end())
            return nullptr;
        Node *node = child(*found->second, entry);
        if (!node)
            return nullptr;
        Node *target = descend(node, error.path());
        if (!target)
            return nullptr;
        target = wholeContainerOf(target);
        // Only damage inside this entry is this entry's to drop; the removal
        // of what holds it goes through the reader's error.
        bool inside = false;
        for (const Node *at = target; at; at = at->parent) {
            if (at == node) {
                inside = true;
                break;
            }
        }
        if (!inside)
            return nullptr;
        _discarded.push_back(describe(*target));
        target->markRemoved();
        if (target == node)
            return &skippedMarker;
        node->compact();
        const Json &retry = _retries.emplace_back(node->build());
        registerContainers(retry, *node);
        return &retry;
    }

    void copyStarted(const Json &original, const Json &copy) override
    {
        std::vector<const Json *> mapped;
        mapCopy(copy, original, mapped);
        _copies.push_back(std::move(mapped));
    }

    void copyEnded() override
    {
        for (const Json *container : _copies.back())
            _containers.erase(container);
        _copies.pop_back();
    }

private:
    // Runs the reader on the current candidate; true when it accepts.
    // `error` receives the reader's error otherwise.
    bool test(std::exception_ptr *error = nullptr, bool whileReading = false)
    {
        const salvaging_detail::ProbeScope probing;
        _containers.clear();
        _retries.clear();
        const Json candidate = _root.build();
        if (whileReading)
            registerContainers(candidate, _root);
        const salvaging_detail::EntryHandlerScope handling(whileReading ? this : nullptr);
        try {
            _accept(candidate);
            return true;
        } catch (...) {
            if (error)
                *error = std::current_exception();
            return false;
        }
    }

    // Remembers which node each container of `value` (built from `node`) is.
    void registerContainers(const Json &value, Node &node)
    {
        if (!node.expanded)
            return;
        _containers.emplace(&value, &node);
        if (value.is_object()) {
            const auto &members = static_cast<const Json::object_t::Container &>(value.get_ref<const Json::object_t &>());
            std::size_t i = 0;
            for (const auto &child : node.children) {
                if (!child->removed)
                    registerContainers(members[i++].second, *child);
            }
        } else if (value.is_array()) {
            const auto &items = value.get_ref<const Json::array_t &>();
            std::size_t i = 0;
            for (const auto &child : node.children) {
                if (!child->removed)
                    registerContainers(items[i++], *child);
            }
        }
    }

    // Gives each container of `copy` that holds the entries of its
    // counterpart in `original` unchanged (members added at its end aside)
    // the node of that counterpart, noting it in `mapped`. True when `copy`
    // equals `original`.
    bool mapCopy(const Json &copy, const Json &original, std::vector<const Json *> &mapped)
    {
        if (copy.type() != original.type())
            return false;
        bool same = true;
        bool added = false;
        if (copy.is_object()) {
            const auto &copied = static_cast<const Json::object_t::Container &>(copy.get_ref<const Json::object_t &>());
            const auto &stored = static_cast<const Json::object_t::Container &>(original.get_ref<const Json::object_t &>());
            if (copied.size() < stored.size())
                return false;
            for (std::size_t i = 0; i < stored.size(); ++i) {
                if (copied[i].first != stored[i].first)
                    return false;
                same = mapCopy(copied[i].second, stored[i].second, mapped) && same;
            }
            // A member added at the end must not hide one of the original's.
            for (std::size_t i = stored.size(); i < copied.size(); ++i) {
                if (findMember(original, copied[i].first))
                    return false;
                added = true;
            }
        } else if (copy.is_array()) {
            const auto &copied = copy.get_ref<const Json::array_t &>();
            const auto &stored = original.get_ref<const Json::array_t &>();
            if (copied.size() != stored.size())
                return false;
            for (std::size_t i = 0; i < stored.size(); ++i)
                same = mapCopy(copied[i], stored[i], mapped) && same;
        } else {
            return copy == original;
        }
        if (same) {
            if (const auto found = _containers.find(&original); found != _containers.end()) {
                _containers.insert_or_assign(&copy, found->second);
                mapped.push_back(&copy);
            }
        }
        return same && !added;
    }

    // The entry `segment` of `node` in the candidate that the reader was given.
    static Node *child(Node &node, const JsonPathSegment &segment)
    {
        if (!node.isContainer())
            return nullptr;
        node.expand();
        Node *next = nullptr;
        if (const auto *key = std::get_if<std::string>(&segment)) {
            if (node.isObject)
                next = node.childByKey(*key);
        } else {
            const std::size_t index = std::get<std::size_t>(segment);
            if (!node.isObject && index < node.children.size())
                next = node.children[index].get();
        }
        return next && !next->removed ? next : nullptr;
    }

    static Node *descend(Node *node, const JsonPath &path)
    {
        for (const JsonPathSegment &segment : path) {
            node = child(*node, segment);
            if (!node)
                return nullptr;
        }
        return node;
    }

    // A container that loses its last entry goes as a whole.
    Node *wholeContainerOf(Node *target) const
    {
        while (target->parent != &_root && target->parent->live == 1)
            target = target->parent;
        return target;
    }

    // Removes what the reader's errors point at until the reader accepts the
    // candidate. False when an error names nothing that can be removed.
    bool removeByErrorPaths()
    {
        for (;;) {
            std::exception_ptr error;
            const bool accepted = test(&error, _whileReading);
            Node *target = nullptr;
            if (!accepted) {
                try {
                    std::rethrow_exception(error);
                } catch (const JsonReadError &readError) {
                    target = descend(&_root, readError.path());
                } catch (...) {
                }
            }
            if (target && target != &_root) {
                target = wholeContainerOf(target);
                _discarded.push_back(describe(*target));
                target->markRemoved();
            }
            _root.compact();
            if (accepted)
                return true;
            if (!target || target == &_root)
                return false;
        }
    }

    // Entry-by-entry rebuild of an expanded container in place: every entry
    // is added back and kept when the reader accepts the candidate with it.
    void rebuildEntries(Node &container, std::vector<Discarded> &discarded)
    {
        std::vector<std::unique_ptr<Node>> entries = std::move(container.children);
        container.children.clear();
        container.live = 0;
        for (auto &entry : entries) {
            container.children.push_back(std::move(entry));
            ++container.live;
            if (!salvageValue(*container.children.back(), discarded)) {
                container.children.pop_back();
                --container.live;
            }
        }
    }

    bool salvageValue(Node &node, std::vector<Discarded> &discarded)
    {
        if (test())
            return true;
        if (node.isContainer()) {
            node.expand();
            std::vector<Discarded> nested;
            rebuildEntries(node, nested);
            if (!node.children.empty() && test()) {
                discarded.insert(discarded.end(), nested.begin(), nested.end());
                return true;
            }
        }
        discarded.push_back(describe(node));
        return false;
    }

    std::vector<std::string> orderedPaths()
    {
        std::stable_sort(_discarded.begin(), _discarded.end(),
                         [](const Discarded &a, const Discarded &b) { return a.positions < b.positions; });
        std::vector<std::string> paths;
        const Discarded *lastKept = nullptr;
        for (const Discarded &entry : _discarded) {
            if (lastKept && entry.positions.size() >= lastKept->positions.size()
                && std::equal(lastKept->positions.begin(), lastKept->positions.end(), entry.positions.begin()))
                continue; // inside an entry that was dropped whole
            paths.push_back(formatJsonPath(entry.path));
            lastKept = &entry;
        }
        return paths;
    }

    const std::function<void(const Json &)> &_accept;
    const bool _whileReading;
    Node _root;
    std::vector<Discarded> _discarded;
    // While the reader reads: the node of each container of what it was
    // given, and the entries handed back to it without their damage.
    std::unordered_map<const Json *, Node *> _containers;
    std::deque<Json> _retries;
    // The containers given the nodes of their originals, per copy being read.
    std::vector<std::vector<const Json *>> _copies;
};

} // namespace

namespace salvaging_detail {

ProbeScope::ProbeScope() { ++probeDepth; }
ProbeScope::~ProbeScope() { --probeDepth; }

SalvageResult salvage(const Json &object, const std::function<void(const Json &)> &accept, SalvageMethod method)
{
    return Salvager(object, accept, method).run();
}

EntryHandlerScope::EntryHandlerScope(EntryHandler *handler) : _previous(entryHandler) { entryHandler = handler; }
EntryHandlerScope::~EntryHandlerScope() { entryHandler = _previous; }

const Json *entryFailed(const Json &container, const JsonPathSegment &entry, const JsonReadError &error)
{
    return entryHandler ? entryHandler->entryFailed(container, entry, error) : nullptr;
}

const Json *skippedEntry()
{
    return &skippedMarker;
}

void countRead()
{
    ++readCount;
}

void logDiscarded(const std::string &message)
{
    if (probeDepth <= 0)
        CommonPrint::log(message);
}

std::string discardedLine(std::string_view label, const std::vector<std::string> &paths, const std::exception_ptr &error)
{
    std::string line = "Discarded damaged ";
    line += label;
    line += " values ";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i)
            line += ", ";
        line += paths[i];
    }
    line += ": ";
    line += compactError(error);
    return line;
}

std::string restoredLine(std::string_view label, const std::exception_ptr &error)
{
    std::string line = "Discarded damaged ";
    line += label;
    line += " and restored defaults: ";
    line += compactError(error);
    return line;
}

} // namespace salvaging_detail

int salvageProbeDepth()
{
    return probeDepth;
}

std::uint64_t salvageReadCount()
{
    return readCount;
}

ReadingCopyScope::ReadingCopyScope(const Json &original, const Json &copy)
{
    if (!entryHandler || &copy == &original)
        return;
    entryHandler->copyStarted(original, copy);
    _handler = entryHandler;
}

ReadingCopyScope::~ReadingCopyScope()
{
    if (_handler)
        _handler->copyEnded();
}
