#include "platform/html/gumbo.h"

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

    GumboOutput* output = nullptr;

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kBlock = 256 * 1024;

    void* NewBlock(std::size_t size)
    {
        void* block = std::malloc(size);
        if (!block) throw std::bad_alloc();
        blocks_.push_back(block);
        return block;
    }

    std::vector<void*> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

namespace {

void* ArenaAllocate(void* userdata, size_t size)
{
    return static_cast<GumboParse*>(userdata)->Allocate(size);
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
    parse->output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    return parse;
}

const GumboNode& DocumentOf(const GumboParse& parse)
{
    return *parse.output->document;
}

} // namespace html
