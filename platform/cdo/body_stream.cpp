/*
 * Registers a GObject subclass of GMimeStream whose virtual functions read from a cached body.
 * MakeBodyStream makes an instance, hands it a shared hold on the body and sets its bounds; GMime
 * then calls the functions installed by ClassInit. Position and bounds live in the GMimeStream
 * fields and count from the start of the body, also in substreams. The hold is made in
 * InstanceInit and given up in Finalize.
 */
#include "platform/cdo/body_stream.h"

#include <algorithm>
#include <mutex>

namespace cdo {
namespace {

// The instance: GMime's stream fields (position and bounds), then a counted
// hold on the body.
struct BodyStream {
    // Must stay the first member: the casts between GMimeStream and BodyStream rely on both
    // starting at the same address.
    GMimeStream parent;
    // A pointer because GObject allocates the instance as raw memory and runs no C++ constructor
    // or destructor on it.
    std::shared_ptr<const net::CachedBody>* body;
};

struct BodyStreamClass {
    GMimeStreamClass parent;
};

GType BodyStreamType();

BodyStream* Self(GMimeStream* stream) { return reinterpret_cast<BodyStream*>(stream); }

// Where the readable bytes end: the stream's bound, or the body's end.
gint64 End(GMimeStream* stream)
{
    const auto size = static_cast<gint64>((*Self(stream)->body)->Size());
    return stream->bound_end < 0 ? size : std::min(stream->bound_end, size);
}

ssize_t Read(GMimeStream* stream, char* buffer, size_t length)
{
    const gint64 end = End(stream);
    if (stream->position >= end) return 0;
    const auto wanted = static_cast<std::size_t>(std::min<gint64>(static_cast<gint64>(length), end - stream->position));
    const std::size_t got = (*Self(stream)->body)->Read(static_cast<std::uint64_t>(stream->position), buffer, wanted);
    // A body is immutable and sized: fewer bytes than asked means the cache
    // file could not be read.
    if (got == 0) return -1;
    // Advances by what was really read, so after a short read the next call continues at the right
    // byte.
    stream->position += static_cast<gint64>(got);
    return static_cast<ssize_t>(got);
}

ssize_t Write(GMimeStream*, const char*, size_t) { return -1; }
int Flush(GMimeStream*) { return 0; }
// Closing keeps the body; the hold goes only with the last reference to the stream.
int Close(GMimeStream*) { return 0; }
gboolean Eos(GMimeStream* stream) { return stream->position >= End(stream); }

int Reset(GMimeStream* stream)
{
    stream->position = stream->bound_start;
    return 0;
}

gint64 Seek(GMimeStream* stream, gint64 offset, GMimeSeekWhence whence)
{
    gint64 target = offset;
    if (whence == GMIME_STREAM_SEEK_CUR) target = stream->position + offset;
    else if (whence == GMIME_STREAM_SEEK_END) target = End(stream) + offset;
    // The end itself is a valid target. With bounds 100 to 300 in a longer body, an offset of -10
    // from the end gives 290, and 99 or 301 is refused with the position unchanged.
    if (target < stream->bound_start || target > End(stream)) return -1;
    stream->position = target;
    return target;
}

gint64 Tell(GMimeStream* stream) { return stream->position; }
gint64 Length(GMimeStream* stream) { return End(stream) - stream->bound_start; }

GMimeStream* Substream(GMimeStream* stream, gint64 start, gint64 end)
{
    // The substream gets its own hold, so it may outlive the stream it was cut from.
    auto* sub = static_cast<BodyStream*>(g_object_new(BodyStreamType(), nullptr));
    *sub->body = *Self(stream)->body;
    g_mime_stream_construct(&sub->parent, start, end);
    return &sub->parent;
}

GObjectClass* parentClass = nullptr;

void Finalize(GObject* object)
{
    delete reinterpret_cast<BodyStream*>(object)->body;
    parentClass->finalize(object);
}

void ClassInit(gpointer klass, gpointer)
{
    parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* streams = static_cast<GMimeStreamClass*>(klass);
    streams->read = Read;
    streams->write = Write;
    streams->flush = Flush;
    streams->close = Close;
    streams->eos = Eos;
    streams->reset = Reset;
    streams->seek = Seek;
    streams->tell = Tell;
    streams->length = Length;
    streams->substream = Substream;
}

void InstanceInit(GTypeInstance* instance, gpointer)
{
    reinterpret_cast<BodyStream*>(instance)->body = new std::shared_ptr<const net::CachedBody>();
}

GType BodyStreamType()
{
    static GType type = 0;
    static std::once_flag once;
    // A type name can be registered only once in a process, and streams may be made on several
    // threads.
    std::call_once(once, [] {
        GTypeInfo info {};
        info.class_size = sizeof(BodyStreamClass);
        info.class_init = ClassInit;
        info.instance_size = sizeof(BodyStream);
        info.instance_init = InstanceInit;
        type = g_type_register_static(GMIME_TYPE_STREAM, "PagestowerCachedBodyStream", &info,
                                      GTypeFlags(0));
    });
    return type;
}

} // namespace

gmime::Ptr<GMimeStream> MakeBodyStream(std::shared_ptr<const net::CachedBody> body)
{
    if (!body) return nullptr;
    gmime::Initialise();
    auto* stream = static_cast<BodyStream*>(g_object_new(BodyStreamType(), nullptr));
    *stream->body = std::move(body);
    // An end of -1 means no bound, so End falls back to the size of the body.
    g_mime_stream_construct(&stream->parent, 0, -1);
    return gmime::Ptr<GMimeStream>(&stream->parent);
}

} // namespace cdo
