/*
 * Orders latency results by class, then by value, then groups before single proxies.
 */
#include "models/group_states.h"

namespace {

int delayClass(std::int64_t delay)
{
    if (delay > 0)
        return 0;
    if (delay == 0)
        return 1;
    // -1 needs its own class, as plain ascending order would put -5 before it.
    return delay == -1 ? 2 : 3;
}

} // namespace

int DelayStateExt::compareTo(const DelayState &a, const DelayState &b)
{
    const int classA = delayClass(a.delay);
    const int classB = delayClass(b.delay);
    if (classA != classB)
        return classA < classB ? -1 : 1;
    if (a.delay != b.delay)
        return a.delay < b.delay ? -1 : 1;
    if (a.group != b.group)
        return a.group ? -1 : 1;
    return 0;
}
