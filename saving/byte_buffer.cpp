/*
 * Grows and trims a vector of bytes, turning the allocation failures of growth into a false result
 * instead of an exception.
 */
#include "saving/byte_buffer.h"

#include <new>
#include <stdexcept>

bool CByteBuffer::Resize(std::size_t size)
{
    try {
        bytes_.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool CByteBuffer::Append(const void* data, std::size_t size)
{
    if (size == 0) return true;
    const auto* bytes = static_cast<const unsigned char*>(data);
    try {
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

void CByteBuffer::KeepOnly(std::size_t size)
{
    if (size >= bytes_.size()) return;
    // Shrinking the vector in place would keep its capacity, so the kept bytes are copied into a
    // new vector and swapped in.
    std::vector<unsigned char>(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size)).swap(bytes_);
}
