// The save dialog's two remembered check boxes (the date and time stamps),
// put back as they were when a save that answered them for its own sake is
// over: -P adds no stamps, and a batch's pages must not change what the
// user's next dialog shows.
#pragma once

#include <cstdint>
#include <optional>

class RememberedStamps {
public:
    RememberedStamps();
    ~RememberedStamps();
    RememberedStamps(const RememberedStamps&) = delete;
    RememberedStamps& operator=(const RememberedStamps&) = delete;

private:
    // A setting's byte; nullopt when there is none.
    std::optional<std::uint8_t> date_, time_;
};
