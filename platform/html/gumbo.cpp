#include "platform/html/gumbo.h"

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace html {

// Bump allocation in blocks; nothing is freed before the whole parse is.
class GumboParse {
public:
    GumboParse() = default;
    GumboParse(const GumboParse&) = delete;
    GumboParse& operator=(const GumboParse&) = delete;
    ~GumboParse()
    {
        for (void* block : blocks_) std::free(block);
    }

    void* Allocate(std::size_t size)
    {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > kBlock / 4) return NewBlock(size);   // large: a block of its own
        if (left_ < size) {
            next_ = static_cast<std::byte*>(NewBlock(kBlock));
            left_ = kBlock;
        }
        void* p = next_;
        next_ += size;
        left_ -= size;
        return p;
    }

    // The allocation, or null when memory ran out; never raises (it is
    // called from inside gumbo's C code).
    void* TryAllocate(std::size_t size) noexcept
    {
        try {
            return Allocate(size);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    GumboOutput* output = nullptr;
    // Where a parse that ran out of memory goes back to.
    std::jmp_buf escape;

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kBlock = 256 * 1024;

    void* NewBlock(std::size_t size)
    {
        blocks_.push_back(nullptr);  // room first, so that no block is lost
        void* block = std::malloc(size);
        if (!block) throw std::bad_alloc();
        blocks_.back() = block;
        return block;
    }

    std::vector<void*> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

namespace {

// gumbo cannot go on without memory, and nothing may unwind through its C
// frames: a failed allocation jumps straight back to ParseHtml. Everything
// gumbo made lives in the arena, which goes as a whole, and the frames
// jumped over hold nothing to release.
void* ArenaAllocate(void* userdata, size_t size)
{
    auto* parse = static_cast<GumboParse*>(userdata);
    void* block = parse->TryAllocate(size);
    if (!block) std::longjmp(parse->escape, 1);
    return block;
}

void ArenaFree(void*, void*) {}

} // namespace

void GumboParseDeleter::operator()(GumboParse* parse) const
{
    delete parse;
}

GumboParsePtr ParseHtml(std::string_view utf8)
{
    GumboParsePtr parse(new GumboParse());
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.allocator = ArenaAllocate;
    options.deallocator = ArenaFree;
    options.userdata = parse.get();
    if (setjmp(parse->escape) != 0) throw std::bad_alloc();
    parse->output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    return parse;
}

const GumboNode& DocumentOf(const GumboParse& parse)
{
    return *parse.output->document;
}

} // namespace html
