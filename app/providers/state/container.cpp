/*
 * Implements change tracking between provider elements and the container that owns them. A change
 * marks direct dependents dirty and those further down as to be checked, and queues the elements
 * that have listeners; flush then brings queued elements up to date, runs their listeners and
 * finally the callbacks left for after the flush. ensureFresh pulls values through the graph, so
 * an element rebuilds only when a source it uses really changed. Edges are owned by the dependent
 * and linked into the source, and both ends must be undone together. Unobserved autoDispose
 * elements are collected later, on a clock turn.
 */
#include "providers/state/container.h"

#include "common/print.h"

#include <algorithm>

namespace state {

void logListenerError(const std::string &providerName, const std::exception_ptr &error)
{
    CommonPrint::log(providerName + " listener failed: " + compactError(error));
}

// ---------------------------------------------------------------- Ref

bool Ref::mounted() const
{
    const auto element = _element.lock();
    return element && !element->isDisposed() && element->generation() == _generation;
}

ProviderContainer &Ref::container() const
{
    // The token expires as the last step of the container's dispose, so the raw pointer is not
    // followed after that. While dispose hooks run it still holds, though reads through the
    // container already throw.
    if (!_container || _containerAlive.expired())
        throw std::logic_error("Ref used after its container was disposed");
    return *_container;
}

ElementBase &Ref::element() const
{
    const auto element = _element.lock();
    if (!element || element->isDisposed() || element->generation() != _generation)
        throw std::logic_error("Ref used after its build ended");
    // The local strong pointer ends here, so the reference relies on the container's list keeping
    // the element alive.
    return *element;
}

void Ref::onDispose(std::function<void()> callback) const { element().addOnDispose(std::move(callback)); }

void Ref::invalidateSelf() const
{
    if (!mounted())
        return;
    element().invalidate();
    container().finishCall();
}

// ---------------------------------------------------------------- ElementBase

ElementBase::ElementBase(ProviderContainer &container, const ProviderBase &provider)
    : _container(container), _provider(provider)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::mount() { rebuild(); }

void ElementBase::ensureFresh()
{
    if (_disposed)
        return;
    // A read that arrives while this element builds must come from its own build, directly or
    // through others; going on would recurse without end.
    if (_building)
        throw CircularDependencyError(_provider.name() + " depends on itself");
    // Something further up changed, but perhaps without effect here. If A changes and B rebuilds
    // to an equal value, C finds its sources fresh, returns to clean and keeps its value without a
    // build.
    if (_status == Status::check) {
        // A source may rebuild and, when it changed, mark this element dirty.
        std::vector<std::shared_ptr<ElementBase>> sources;
        // Strong pointers are collected first, because refreshing a source runs foreign code that
        // may dispose elements.
        sources.reserve(_incoming.size());
        for (const auto &edge : _incoming)
            if (edge->source)
                sources.push_back(edge->source->shared_from_this());
        for (const auto &source : sources) {
            source->ensureFresh();
            // The source's propagate sets this through the edge. The remaining sources are left
            // alone, since the rebuild may no longer watch them.
            if (_status == Status::dirty)
                break;
        }
        if (_status == Status::check)
            _status = Status::clean;
    }
    if (_status == Status::dirty)
        rebuild();
}

void ElementBase::rebuild()
{
    const auto self = shared_from_this();
    // Ends the old build before the generation moves on, so on a rebuild the dispose hooks still
    // see their Ref as mounted.
    endBuild();
    // Set before the build runs, so that an invalidation arriving during it stays recorded instead
    // of being overwritten.
    _status = Status::clean;
    ++_generation;
    const std::uint64_t storesBefore = _stores;
    _building = true;
    try {
        performBuild();
    } catch (...) {
        _building = false;
        throw;
    }
    _building = false;
    // A build that gives an equal value does not raise the counter and tells nobody. One that
    // stores twice, say from 4 to 6, is still published once.
    if (_stores != storesBefore)
        propagate();
}

void ElementBase::endBuild()
{
    // Taken out first, so a hook that registers another hook does not disturb this loop. A
    // throwing hook is logged and the rest still run.
    auto hooks = std::exchange(_onDispose, {});
    for (auto &hook : hooks) {
        try {
            hook();
        } catch (...) {
            CommonPrint::log(_provider.name() + " dispose hook failed: " + compactError(std::current_exception()));
        }
    }
    // Closing a listening may dispose what it listened to: later, on the clock.
    _owned.clear();
    removeDependencies();
}

void ElementBase::removeDependencies()
{
    std::vector<std::shared_ptr<ElementBase>> sources;
    for (auto &edge : _incoming) {
        // A source that was disposed first has already cleared this pointer and its own list.
        if (!edge->source)
            continue;
        edge->source->_outgoing.erase(edge->inSource);
        sources.push_back(edge->source->shared_from_this());
    }
    _incoming.clear();
    // Checked only after all edges are gone, since one element may hold two edges to the same
    // source. The check itself waits for the clock, so a source watched again by the coming build
    // survives.
    for (const auto &source : sources)
        _container.scheduleDisposalCheck(*source);
}

void ElementBase::addDependency(ElementBase &source, std::function<bool(ElementBase &)> changed)
{
    auto edge = std::make_unique<Edge>();
    edge->source = &source;
    edge->target = this;
    edge->changed = std::move(changed);
    // The list iterator stays valid while other edges come and go, so the edge can later unlink
    // itself without a search. Watching one source twice makes two edges.
    edge->inSource = source._outgoing.insert(source._outgoing.end(), edge.get());
    _incoming.push_back(std::move(edge));
}

void ElementBase::propagate()
{
    ++_version;
    const std::vector<Edge *> edges(_outgoing.begin(), _outgoing.end());
    for (Edge *edge : edges) {
        bool changed = true;
        if (edge->changed) {
            try {
                // Run even when the target is already dirty, because the predicate also remembers
                // the part it last saw.
                changed = edge->changed(*this);
            } catch (...) {
                // When the selection throws, the dependent rebuilds, and the error comes up in its
                // own build.
                changed = true;
            }
        }
        if (changed)
            edge->target->markDirty();
    }
    if (!_listeners.empty())
        _container.enqueue(*this);
    // Replaced at once but completed after the flush: current waiters wake to settled values, and
    // whoever asks from now on waits for the next change.
    _container.afterFlush([done = std::exchange(_changed, Completion())]() mutable { done.complete(); });
}

void ElementBase::markDirty()
{
    if (_disposed || _status == Status::dirty)
        return;
    const Status before = std::exchange(_status, Status::dirty);
    // Coming from check, the elements below were already marked, so walking them again would be
    // wasted.
    if (before == Status::clean)
        for (Edge *edge : _outgoing)
            edge->target->markCheck();
    if (!_listeners.empty())
        _container.enqueue(*this);
}

void ElementBase::markCheck()
{
    // Stopping at a marked element keeps the walk short when paths meet: with A feeding B and C,
    // and both feeding D, what lies below D is walked once.
    if (_disposed || _status != Status::clean)
        return;
    _status = Status::check;
    for (Edge *edge : _outgoing)
        edge->target->markCheck();
    if (!_listeners.empty())
        _container.enqueue(*this);
}

// Only marks; the caller has to flush for observed elements to rebuild.
void ElementBase::invalidate() { markDirty(); }

void ElementBase::publishExternalChange()
{
    if (_disposed)
        return;
    propagate();
    _container.flush();
}

void ElementBase::addListener(const std::shared_ptr<ListenerBase> &listener) { _listeners.push_back(listener); }

void ElementBase::removeListener(ListenerBase *listener)
{
    std::erase_if(_listeners, [listener](const auto &entry) { return entry.get() == listener; });
}

void ElementBase::notifyListeners()
{
    // A copy, because a reaction may open or close listenings. One closed by an earlier reaction
    // is skipped, and one added now waits for the next round.
    const auto listeners = _listeners;
    for (const auto &listener : listeners) {
        if (listener->closed)
            continue;
        try {
            listener->notify();
        } catch (...) {
            logListenerError(_provider.name(), std::current_exception());
        }
    }
}

void ElementBase::dispose()
{
    if (_disposed)
        return;
    const auto self = shared_from_this();
    // Set before the hooks run, so refs are no longer mounted and a late setValue does nothing.
    // The notifier or streams are released only after the hooks.
    _disposed = true;
    endBuild();
    releaseBuild();
    for (auto &listener : _listeners) {
        listener->closed = true;
        listener->element = nullptr;
    }
    _listeners.clear();
    // The edges belong to the dependents, so they are not freed here; the cleared pointer tells
    // them the source is gone.
    for (Edge *edge : _outgoing)
        edge->source = nullptr;
    _outgoing.clear();
    _changed.complete();
}

// ---------------------------------------------------------------- ProviderContainer

ProviderContainer::ProviderContainer(std::vector<Override> overrides, Clock &clock) : _clock(clock)
{
    for (auto &entry : overrides)
        _overrides[entry.provider] = std::move(entry.payload);
}

ProviderContainer::~ProviderContainer() { dispose(); }

ElementBase &ProviderContainer::elementFor(const ProviderBase &provider)
{
    if (_disposed)
        throw std::logic_error("read of " + provider.name() + " from a disposed container");
    if (const auto found = _byProvider.find(&provider); found != _byProvider.end())
        return **found->second;
    const auto override = _overrides.find(&provider);
    auto element = provider.createElement(*this, override != _overrides.end() ? override->second : nullptr);
    // Registered before its first build, so that a cycle finds this element and ends in
    // CircularDependencyError instead of creating elements forever.
    _elements.push_back(element);
    _byProvider[&provider] = std::prev(_elements.end());
    element->mount();
    // A plain read adds no observer, so an autoDispose element is a candidate from the start and
    // stays only if something watches it before the clock's next turn.
    scheduleDisposalCheck(*element);
    return *element;
}

ElementBase *ProviderContainer::existing(const ProviderBase &provider) const
{
    const auto found = _byProvider.find(&provider);
    return found == _byProvider.end() ? nullptr : found->second->get();
}

void ProviderContainer::flush()
{
    // A nested call returns at once; the loop further up the stack takes what was queued
    // meanwhile.
    if (_flushing)
        return;
    _flushing = true;
    try {
        for (;;) {
            while (!_queue.empty()) {
                const auto element = _queue.front().lock();
                _queue.pop_front();
                if (!element)
                    continue;
                // Cleared before the refresh, so a reaction that changes this element again can
                // queue it again.
                element->setQueued(false);
                if (element->isDisposed())
                    continue;
                try {
                    element->ensureFresh();
                } catch (...) {
                    logListenerError(element->provider().name(), std::current_exception());
                }
                element->notifyListeners();
            }
            // Callbacks may cause new changes, so the queue is drained again until both are empty.
            if (_afterFlush.empty())
                break;
            auto callbacks = std::exchange(_afterFlush, {});
            for (auto &callback : callbacks)
                callback();
        }
    } catch (...) {
        // Without this reset, one throwing callback would turn every later flush into a no-op.
        _flushing = false;
        throw;
    }
    _flushing = false;
}

void ProviderContainer::enqueue(ElementBase &element)
{
    if (element.isQueued())
        return;
    element.setQueued(true);
    _queue.push_back(element.weak_from_this());
}

// Only stores the callback: with no flush under way it waits until the next one.
void ProviderContainer::afterFlush(std::function<void()> callback) { _afterFlush.push_back(std::move(callback)); }

void ProviderContainer::scheduleDisposalCheck(ElementBase &element)
{
    if (_disposed || element.isDisposed() || element.provider().lifetime() != Lifetime::autoDispose ||
        element.hasObservers())
        return;
    _disposalCandidates.push_back(element.weak_from_this());
    // One timer serves all candidates of a turn. While checks run none is needed, since their loop
    // picks up new candidates itself.
    if (!_disposalTimer && !_checkingDisposals)
        _disposalTimer = _clock.singleShot(std::chrono::milliseconds(0), [this] { runDisposalChecks(); });
}

void ProviderContainer::runDisposalChecks()
{
    // Moved to a local so that the timer outlives its own callback, while the empty member lets a
    // new one be scheduled.
    const auto timer = std::move(_disposalTimer);
    _checkingDisposals = true;
    // Disposing an element can leave its sources unobserved, and they join the candidates, so a
    // chain of three goes in one turn. Each is tested again, as it may have gained an observer
    // since.
    while (!_disposalCandidates.empty()) {
        const auto candidates = std::exchange(_disposalCandidates, {});
        for (const auto &weak : candidates) {
            const auto element = weak.lock();
            if (!element || element->isDisposed() || element->hasObservers())
                continue;
            element->dispose();
            removeElement(*element);
        }
    }
    _checkingDisposals = false;
    flush();
}

void ProviderContainer::removeElement(ElementBase &element)
{
    const auto found = _byProvider.find(&element.provider());
    if (found == _byProvider.end() || found->second->get() != &element)
        return;
    // Holds the element until both the list and the map have let go of it, so its destructor does
    // not meet a half-updated container.
    const auto keep = *found->second;
    _elements.erase(found->second);
    _byProvider.erase(found);
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    if (ElementBase *element = existing(provider)) {
        element->invalidate();
        flush();
    }
}

void ProviderContainer::dispose()
{
    if (_disposed)
        return;
    // Set first: hooks that read providers now get an exception, and no new disposal checks are
    // scheduled.
    _disposed = true;
    _disposalTimer.reset();
    _disposalCandidates.clear();
    _queue.clear();
    // A source first created inside a dependent's build stands after it in the list and is
    // disposed before it; the cleared edge pointers make that order work.
    while (!_elements.empty()) {
        const auto element = _elements.back();
        element->dispose();
        _byProvider.erase(&element->provider());
        _elements.pop_back();
    }
    // Waiters on disposed elements wake up and find them gone.
    auto callbacks = std::exchange(_afterFlush, {});
    for (auto &callback : callbacks)
        callback();
    // Last, so hooks and waiters could still reach the container through their Ref.
    _aliveHolder.reset();
}

} // namespace state
