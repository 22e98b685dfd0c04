// Answers of a pure function of texts, kept for the process: every stage of
// a save cracks, combines and canonicalises the same addresses again (the
// loader, the analysers, the page-info resolution, the saving stage's reads
// and names, the link targets), and each is worth far more than a lookup.
// Bounded (each part forgotten at once when full); safe from any thread.
#pragma once

#include "platform/net/locked_parts.h"

#include <cstddef>
#include <functional>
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
        const std::size_t hash = std::hash<std::string> {}(key);
        // Outer empty: not asked before; inner empty: a failure kept.
        using Kept = std::optional<std::optional<Answer>>;
        Kept known = answers_.With(hash, [&key](Table& answers) {
            const auto found = answers.find(key);
            return found == answers.end() ? Kept() : Kept(found->second);
        });
        if (known) return *known;
        std::optional<Answer> answer = compute();
        answers_.With(hash, [&](Table& answers) {
            if (answers.size() >= kMostAnswers / Parts::kPartCount) answers.clear();
            answers.emplace(std::move(key), answer);
        });
        return answer;
    }

private:
    // A stage asks again what it asked shortly before: a few thousand
    // answers serve it, and a page of a hundred thousand addresses costs
    // no more than that.
    static constexpr std::size_t kMostAnswers = 16384;
    using Table = std::unordered_map<std::string, std::optional<Answer>>;
    using Parts = LockedParts<Table>;
    Parts answers_;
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
