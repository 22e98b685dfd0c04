// Answers of a pure function of texts, kept for the process: every stage of
// a save cracks, combines and canonicalises the same addresses again (the
// loader, the analysers, the page-info resolution, the saving stage's reads
// and names, the link targets), and each is worth far more than a lookup.
// Bounded (each part forgotten at once when full); safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace net {

template <typename Answer>
class KeptAnswers {
public:
    // The answer for `key`: the one kept, or else compute() (an optional
    // Answer, empty for a failure), which is kept.
    template <typename Compute>
    std::optional<Answer> Get(std::string key, Compute compute)
    {
        Shard& shard = shards_[std::hash<std::string> {}(key) % kShards];
        {
            std::lock_guard<std::mutex> guard(shard.lock);
            const auto known = shard.answers.find(key);
            if (known != shard.answers.end()) return known->second;
        }
        std::optional<Answer> answer = compute();
        std::lock_guard<std::mutex> guard(shard.lock);
        if (shard.answers.size() >= kMostAnswers / kShards) shard.answers.clear();
        shard.answers.emplace(std::move(key), answer);
        return answer;
    }

private:
    static constexpr std::size_t kMostAnswers = 65536;
    // The savers' workers ask at once, mostly of different addresses: a lock
    // for each part of the keys, so that they seldom wait for one another.
    static constexpr std::size_t kShards = 16;
    struct alignas(64) Shard {
        std::mutex lock;
        std::unordered_map<std::string, std::optional<Answer>> answers;
    };
    std::array<Shard, kShards> shards_;
};

// A key of a call: a tag for its flags, then its texts, each ended by a
// zero byte (which no address text holds as it is).
inline std::string AnswerKey(char tag, std::string_view first, std::string_view second = {})
{
    std::string key;
    key.reserve(first.size() + second.size() + 3);
    key += tag;
    key += first;
    key += '\0';
    key += second;
    return key;
}

} // namespace net
