/*
 * Saves a message, held as headers and parts, to a file as MHTML. Both makers at the end build the
 * same stream class, one with content and one without. Saving checks the state and arguments
 * first, then has the writer module fill a replacement file, which takes the target name only on
 * commit.
 */
#include "platform/cdo/message_stream.h"

#include "platform/cdo/cdo_errors.h"
#include "platform/cdo/mhtml_writer_module.h"
#include "platform/com/dispatch_object.h"
#include "platform/base/text.h"
#include "platform/shell/file_calls.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace cdo {
namespace {

struct Content {
    MhtmlHeaders headers;
    std::vector<MhtmlPart> parts;
};

class MessageStream final : public DispatchObject<_Stream> {
public:
    explicit MessageStream(std::optional<Content> content) : content_(std::move(content)) {}

    HRESULT SaveToFile(const std::wstring& path, SaveOptionsEnum options) override
    {
        if (!content_) return ADO_E_STREAM_CLOSED;
        if (options != adSaveCreateNotExist && options != adSaveCreateOverWrite) return E_INVALIDARG;
        const std::string target = Narrow(path);
        if (target.empty()) return E_INVALIDARG;
        const bool overwrite = options == adSaveCreateOverWrite;
        struct stat info {};
        // lstat does not follow links, so even a dangling symlink counts as an existing file.
        if (!overwrite && ::lstat(target.c_str(), &info) == 0) return ADO_E_FILE_EXISTS;

        // Written whole under a temporary name first: a failure leaves the
        // file that was there, or none.
        shell::FileReplacement file(target);
        if (!file.File().IsValid()) return ADO_E_WRITE_FAILED;
        if (HRESULT hr = WriteMhtmlByModule(content_->headers, content_->parts, file.File()); FAILED(hr)) return hr;
        // A file created since the lstat check shows up here as EEXIST; errno must be read before
        // another call changes it.
        if (!file.Commit(overwrite)) return errno == EEXIST ? ADO_E_FILE_EXISTS : ADO_E_WRITE_FAILED;
        return S_OK;
    }

private:
    ~MessageStream() override = default;
    friend ComPtr<MessageStream> MakeCom<MessageStream>(std::optional<Content>&&);

    // Without a value the stream is closed; a message with no parts still counts as content.
    std::optional<Content> content_;
};

} // namespace

ComPtr<_Stream> MakeMessageStream(MhtmlHeaders headers, std::vector<MhtmlPart> parts)
{
    // The optional is spelled out because the friend declaration names only that argument type.
    return MakeCom<MessageStream>(std::optional<Content>(Content {std::move(headers), std::move(parts)}));
}

ComPtr<_Stream> MakeEmptyStream() { return MakeCom<MessageStream>(std::optional<Content>()); }

} // namespace cdo
