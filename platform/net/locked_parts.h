// A table kept in parts, each behind a lock of its own: the threads of a
// save (the transfer lanes, the savers' workers) that look up and store at
// once mostly touch different keys, so they seldom wait for one another.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace net {

template <typename Table, std::size_t kParts = 16>
class LockedParts {
public:
    // use(table) on the part of `hash`, under its lock; gives what use gives.
    template <typename Use>
    decltype(auto) With(std::size_t hash, Use use)
    {
        Part& part = parts_[hash % kParts];
        std::lock_guard<std::mutex> guard(part.lock);
        return use(part.table);
    }
    template <typename Use>
    decltype(auto) With(std::size_t hash, Use use) const
    {
        const Part& part = parts_[hash % kParts];
        std::lock_guard<std::mutex> guard(part.lock);
        return use(part.table);
    }

    // use(table) on every part in turn, each under its lock.
    template <typename Use>
    void ForEach(Use use)
    {
        for (Part& part : parts_) {
            std::lock_guard<std::mutex> guard(part.lock);
            use(part.table);
        }
    }

    static constexpr std::size_t kPartCount = kParts;

private:
    struct alignas(64) Part {
        mutable std::mutex lock;
        Table table;
    };
    std::array<Part, kParts> parts_;
};

} // namespace net
