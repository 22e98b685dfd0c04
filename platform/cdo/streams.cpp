/*
 * Adapts cached bodies and an open file to GMime by registering two GObject stream types whose
 * class tables point at the functions here. GMime calls these through the table; each instance
 * finds its C++ state through one pointer and keeps position and bounds in GMime's own fields.
 * Body streams only read and file sinks only write, with the opposite calls refused. The type
 * functions register on first use, after GMime has been initialised by the two makers at the end.
 */
#include "platform/cdo/streams.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace cdo {
namespace {

// Bytes a body stream reads ahead from a body in a cache file (a body in
// memory is read where it lies), and a sink writes at once.
constexpr std::size_t kReadAhead = 256 * 1024;
constexpr std::size_t kBlock = 1024 * 1024;

// What each stream keeps beside GMime's fields (position and bounds).
struct BodyState {
    std::shared_ptr<const net::CachedBody> body;
    std::string ahead;       // the bytes read ahead, from aheadStart
    gint64 aheadStart = 0;
};

struct SinkState {
    // Borrowed: finalising the sink neither flushes nor closes it.
    shell::FileHandle* file = nullptr;
    std::string pending;
    bool failed = false;
};

// parent must stay the first member, since GObject and GMime treat a pointer to the whole as a
// pointer to it. The state is a pointer because GObject allocates the instance and runs no C++
// constructors.
template <class State>
struct Stream {
    GMimeStream parent;
    State* state;
};

// Nothing checks the cast: State must be the one the stream's type was registered with.
template <class State>
State& StateOf(GMimeStream* stream)
{
    return *reinterpret_cast<Stream<State>*>(stream)->state;
}

// A stream type with the calls of `klass` (its class_init); instances get a
// fresh State, deleted when they are finalised.
template <class State>
GType RegisterType(const char* name, GClassInitFunc init, GObjectClass** parent)
{
    // The sizes must cover the structures exactly as laid out: GObject allocates the instance from
    // instance_size, so the State pointer after parent is included.
    GTypeInfo info {};
    info.class_size = sizeof(GMimeStreamClass);
    info.class_init = init;
    info.class_data = parent;
    info.instance_size = sizeof(Stream<State>);
    info.instance_init = [](GTypeInstance* instance, gpointer) {
        reinterpret_cast<Stream<State>*>(instance)->state = new State();
    };
    return g_type_register_static(GMIME_TYPE_STREAM, name, &info, GTypeFlags(0));
}

// Calling the parent's finalize afterwards is required, or GMime's and GObject's own cleanup would
// not run.
template <class State>
void FinalizeWith(GObject* object, GObjectClass* parent)
{
    delete reinterpret_cast<Stream<State>*>(object)->state;
    parent->finalize(object);
}

// --- Body streams ---

GObjectClass* bodyParent = nullptr;

// A negative bound means none. For a body of 100 bytes, a bound of -1 gives 100, 40 gives 40, and
// 500 is cut to 100.
gint64 BodyEnd(GMimeStream* stream)
{
    const auto size = static_cast<gint64>(StateOf<BodyState>(stream).body->Size());
    return stream->bound_end < 0 ? size : std::min(stream->bound_end, size);
}

// Reads from the body itself.
ssize_t ReadDirect(GMimeStream* stream, char* buffer, size_t length, gint64 end)
{
    const auto wanted = static_cast<std::size_t>(std::min<gint64>(static_cast<gint64>(length), end - stream->position));
    const std::size_t got =
        StateOf<BodyState>(stream).body->Read(static_cast<std::uint64_t>(stream->position), buffer, wanted);
    // BodyRead has already answered 0 at the end, so an empty read here is a failure and must not
    // look like the end, which would cut the part short.
    if (got == 0) return -1;
    stream->position += static_cast<gint64>(got);
    return static_cast<ssize_t>(got);
}

// Gives 0 at the end, -1 on failure, else the number of bytes copied, which may be fewer than
// asked for. Small bodies are read directly; larger ones go through the block in state.ahead.
ssize_t BodyRead(GMimeStream* stream, char* buffer, size_t length)
{
    BodyState& state = StateOf<BodyState>(stream);
    const gint64 end = BodyEnd(stream);
    if (stream->position >= end) return 0;
    if (state.body->Size() <= net::BodyWriter::kMemoryLimit) return ReadDirect(stream, buffer, length, end);
    const gint64 aheadEnd = state.aheadStart + static_cast<gint64>(state.ahead.size());
    // True at the first read as well, when the block is empty, and after a seek out of the block.
    if (stream->position < state.aheadStart || stream->position >= aheadEnd) {
        // The last block is cut to what remains. With an end of 700000, blocks start at 0, 262144
        // and 524288, and the third is 175712 bytes long.
        state.ahead.resize(static_cast<std::size_t>(std::min<gint64>(kReadAhead, end - stream->position)));
        state.ahead.resize(state.body->Read(static_cast<std::uint64_t>(stream->position), state.ahead.data(),
                                            state.ahead.size()));
        state.aheadStart = stream->position;
        // A body is immutable and sized: nothing read means the cache file
        // could not be read.
        if (state.ahead.empty()) return -1;
    }
    const auto offset = static_cast<std::size_t>(stream->position - state.aheadStart);
    // Stops at the edge of the block: at position 262000 in a first block of 262144 bytes, a
    // request for 4096 gets 144, and the next call loads the following block.
    const std::size_t count = std::min({length, state.ahead.size() - offset,
                                        static_cast<std::size_t>(end - stream->position)});
    std::copy_n(state.ahead.data() + offset, count, buffer);
    stream->position += static_cast<gint64>(count);
    // Read out: the stream lives on with its message, its block need not.
    if (stream->position >= end) std::string().swap(state.ahead);
    return static_cast<ssize_t>(count);
}

gboolean BodyEos(GMimeStream* stream) { return stream->position >= BodyEnd(stream); }

int BodyReset(GMimeStream* stream)
{
    stream->position = stream->bound_start;
    return 0;
}

// Positions count from the start of the body, also in a substream. With bounds 10 to 50, setting 5
// is refused and -5 from the end gives 45. The end itself is a valid target; a refused seek leaves
// the position as it was.
gint64 BodySeek(GMimeStream* stream, gint64 offset, GMimeSeekWhence whence)
{
    gint64 target = offset;
    if (whence == GMIME_STREAM_SEEK_CUR) target = stream->position + offset;
    else if (whence == GMIME_STREAM_SEEK_END) target = BodyEnd(stream) + offset;
    if (target < stream->bound_start || target > BodyEnd(stream)) return -1;
    stream->position = target;
    return target;
}

gint64 Tell(GMimeStream* stream) { return stream->position; }
gint64 BodyLength(GMimeStream* stream) { return BodyEnd(stream) - stream->bound_start; }
ssize_t RefuseWrite(GMimeStream*, const char*, size_t) { return -1; }
// Serves as flush and close: nothing is buffered for writing, and the body is let go when the
// stream is finalised.
int Nothing(GMimeStream*) { return 0; }

GType BodyStreamType();

// Shares the body but has a position and a block of its own, so reading one stream does not move
// the other.
GMimeStream* BodySubstream(GMimeStream* stream, gint64 start, gint64 end)
{
    auto* sub = static_cast<GMimeStream*>(g_object_new(BodyStreamType(), nullptr));
    StateOf<BodyState>(sub).body = StateOf<BodyState>(stream).body;
    g_mime_stream_construct(sub, start, end);
    return sub;
}

void BodyClassInit(gpointer klass, gpointer)
{
    // Kept for the finalize below, which has to go on to the class above this one.
    bodyParent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = [](GObject* object) { FinalizeWith<BodyState>(object, bodyParent); };
    auto* calls = static_cast<GMimeStreamClass*>(klass);
    calls->read = BodyRead;
    calls->write = RefuseWrite;
    calls->flush = Nothing;
    calls->close = Nothing;
    calls->eos = BodyEos;
    calls->reset = BodyReset;
    calls->seek = BodySeek;
    calls->tell = Tell;
    calls->length = BodyLength;
    calls->substream = BodySubstream;
}

// A type name can be registered once per process, and threads may make their first stream at the
// same time, so call_once does it.
GType BodyStreamType()
{
    static GType type = 0;
    static std::once_flag once;
    std::call_once(once, [] { type = RegisterType<BodyState>("PagestowerBodyStream", BodyClassInit, &bodyParent); });
    return type;
}

// --- File sinks ---

GObjectClass* sinkParent = nullptr;

// A failure sticks: once failed is set, nothing more is written, so no later block can land after
// a gap. pending is emptied either way.
int SinkFlush(GMimeStream* stream)
{
    SinkState& state = StateOf<SinkState>(stream);
    if (!state.failed && !state.pending.empty())
        state.failed = !shell::WriteFile(*state.file, state.pending.data(), state.pending.size());
    state.pending.clear();
    return state.failed ? -1 : 0;
}

ssize_t SinkWrite(GMimeStream* stream, const char* data, size_t length)
{
    SinkState& state = StateOf<SinkState>(stream);
    if (state.failed) return -1;
    state.pending.append(data, length);
    // Appending comes first, so a block can exceed the limit: 1000000 bytes held plus 100000 new
    // ones go out as one write of 1100000.
    if (state.pending.size() >= kBlock && SinkFlush(stream) != 0) return -1;
    // Counts bytes accepted, which may still be waiting in pending.
    stream->position += static_cast<gint64>(length);
    return static_cast<ssize_t>(length);
}

// The sink goes forward only. These answers say so to GMime: no reading, no moving back, no known
// length or end, no part of it as a stream.
ssize_t RefuseRead(GMimeStream*, char*, size_t) { return -1; }
int RefuseReset(GMimeStream*) { return -1; }
gint64 RefuseSeek(GMimeStream*, gint64, GMimeSeekWhence) { return -1; }
gint64 UnknownLength(GMimeStream*) { return -1; }
gboolean NeverEnds(GMimeStream*) { return FALSE; }
GMimeStream* NoSubstream(GMimeStream*, gint64, gint64) { return nullptr; }

void SinkClassInit(gpointer klass, gpointer)
{
    sinkParent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = [](GObject* object) { FinalizeWith<SinkState>(object, sinkParent); };
    auto* calls = static_cast<GMimeStreamClass*>(klass);
    calls->read = RefuseRead;
    calls->write = SinkWrite;
    calls->flush = SinkFlush;
    // Closing writes out what is pending but leaves the file open, since its owner closes it.
    calls->close = SinkFlush;
    calls->eos = NeverEnds;
    calls->reset = RefuseReset;
    calls->seek = RefuseSeek;
    calls->tell = Tell;
    calls->length = UnknownLength;
    calls->substream = NoSubstream;
}

GType FileSinkType()
{
    static GType type = 0;
    static std::once_flag once;
    std::call_once(once, [] { type = RegisterType<SinkState>("PagestowerFileSink", SinkClassInit, &sinkParent); });
    return type;
}

} // namespace

gmime::Ptr<GMimeStream> MakeBodyStream(std::shared_ptr<const net::CachedBody> body)
{
    // Checked before a stream is made, because the stream's calls dereference the body without
    // asking.
    if (!body) return nullptr;
    gmime::Initialise();
    auto* stream = static_cast<GMimeStream*>(g_object_new(BodyStreamType(), nullptr));
    StateOf<BodyState>(stream).body = std::move(body);
    // Starts at 0 with no end bound, so BodyEnd uses the body's size.
    g_mime_stream_construct(stream, 0, -1);
    return gmime::Ptr<GMimeStream>(stream);
}

gmime::Ptr<GMimeStream> MakeFileSink(shell::FileHandle& file)
{
    gmime::Initialise();
    auto* stream = static_cast<GMimeStream*>(g_object_new(FileSinkType(), nullptr));
    StateOf<SinkState>(stream).file = &file;
    g_mime_stream_construct(stream, 0, -1);
    return gmime::Ptr<GMimeStream>(stream);
}

} // namespace cdo
