/*
 * Adds to the shared size estimate atomically, refusing any growth past fs::kSizeLimit.
 */
#include "mount/archive_budget.h"

namespace dravik::mount {

bool ArchiveBudget::grow(std::int64_t delta) {
    if (delta <= 0) {
        estimate_.fetch_add(delta);
        return true;
    }
    constexpr auto limit = static_cast<std::int64_t>(fs::kSizeLimit);
    std::int64_t current = estimate_.load();
    do {
        // A failed exchange reloads current, so the limit is checked again against growth from
        // other threads.
        if (current + delta > limit) return false;
    } while (!estimate_.compare_exchange_weak(current, current + delta));
    return true;
}

}  // namespace dravik::mount
