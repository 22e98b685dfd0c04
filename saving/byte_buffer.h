// A growable array of bytes with a count and a capacity, owned by whoever
// made it; the fetch routines append to it or resize it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CByteBuffer {
public:
    const unsigned char* Data() const { return bytes_.data(); }
    unsigned char* Data() { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Capacity() const { return bytes_.capacity(); }
    bool Empty() const { return bytes_.empty(); }

    // False, the buffer unchanged, when memory cannot be had.
    bool Resize(std::size_t size);
    bool Append(const void* data, std::size_t size);
    void Clear() { bytes_.clear(); }
    // Drops the bytes past the first `size`, and the memory they took.
    void KeepOnly(std::size_t size);

    std::string ToString() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<unsigned char> bytes_;
};
