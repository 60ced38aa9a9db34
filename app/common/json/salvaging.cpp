#include "common/json/salvaging.h"

#include "common/print.h"

#include <algorithm>
#include <memory>

namespace {

thread_local int probeDepth = 0;

// The candidate document as a tree whose nodes remember where they stood in
// the stored document, so that paths and their order refer to the stored
// document however many entries were removed since.
struct Node {
    JsonPathSegment original;     // key, or index in the stored list
    std::size_t position = 0;     // place among the stored entries of its parent
    Node *parent = nullptr;
    Json value;                   // the stored value, while not expanded
    bool expanded = false;
    bool isObject = false;        // kind of an expanded container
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
        value = Json();
    }

    Json build() const
    {
        if (!expanded)
            return value;
        if (isObject) {
            Json object = Json::object();
            auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
            members.reserve(children.size());
            for (const auto &child : children)
                members.emplace_back(std::get<std::string>(child->original), child->build());
            return object;
        }
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(children.size());
        for (const auto &child : children)
            items.push_back(child->build());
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

class Salvager {
public:
    Salvager(const Json &object, const std::function<void(const Json &)> &accept) : _accept(accept)
    {
        _root.value = object;
        _root.expand();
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

private:
    // Runs the reader on the current candidate; true when it accepts.
    // `error` receives the reader's error otherwise.
    bool test(std::exception_ptr *error = nullptr)
    {
        const salvaging_detail::ProbeScope probing;
        try {
            _accept(_root.build());
            return true;
        } catch (...) {
            if (error)
                *error = std::current_exception();
            return false;
        }
    }

    Node *resolve(const JsonPath &path)
    {
        Node *node = &_root;
        for (const JsonPathSegment &segment : path) {
            if (!node->isContainer())
                return nullptr;
            node->expand();
            Node *next = nullptr;
            if (const auto *key = std::get_if<std::string>(&segment)) {
                if (!node->isObject)
                    return nullptr;
                for (auto &child : node->children) {
                    if (std::get<std::string>(child->original) == *key) {
                        next = child.get();
                        break;
                    }
                }
            } else {
                const std::size_t index = std::get<std::size_t>(segment);
                if (node->isObject || index >= node->children.size())
                    return nullptr;
                next = node->children[index].get();
            }
            if (!next)
                return nullptr;
            node = next;
        }
        return node == &_root ? nullptr : node;
    }

    static void detach(Node *node)
    {
        auto &siblings = node->parent->children;
        siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                    [node](const std::unique_ptr<Node> &child) { return child.get() == node; }));
    }

    // Removes what the reader's errors point at until the reader accepts the
    // candidate. False when an error names nothing that can be removed.
    bool removeByErrorPaths()
    {
        for (;;) {
            std::exception_ptr error;
            if (test(&error))
                return true;
            Node *target = nullptr;
            try {
                std::rethrow_exception(error);
            } catch (const JsonReadError &readError) {
                target = resolve(readError.path());
            } catch (...) {
            }
            if (!target)
                return false;
            // A container that loses its last entry goes as a whole.
            while (target->parent != &_root && target->parent->children.size() == 1)
                target = target->parent;
            _discarded.push_back(describe(*target));
            detach(target);
        }
    }

    // Entry-by-entry rebuild of an expanded container in place: every entry
    // is added back and kept when the reader accepts the candidate with it.
    void rebuildEntries(Node &container, std::vector<Discarded> &discarded)
    {
        std::vector<std::unique_ptr<Node>> entries = std::move(container.children);
        container.children.clear();
        for (auto &entry : entries) {
            container.children.push_back(std::move(entry));
            if (!salvageValue(*container.children.back(), discarded))
                container.children.pop_back();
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
    Node _root;
    std::vector<Discarded> _discarded;
};

} // namespace

namespace salvaging_detail {

ProbeScope::ProbeScope() { ++probeDepth; }
ProbeScope::~ProbeScope() { --probeDepth; }

SalvageResult salvage(const Json &object, const std::function<void(const Json &)> &accept)
{
    return Salvager(object, accept).run();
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
