#include "frames/frame_content_save_processor.h"

#include "platform/base/text.h"
#include "platform/net/transfer_cancel.h"
#include "platform/shell/file_calls.h"
#include "saving/fetch.h"
#include "saving/links_replacer.h"
#include "saving/src_relsrc_to_src_replacer.h"

#include <cerrno>
#include <cstring>

namespace {

const wchar_t kFramesToWrite[] = L"//frame[@src != \"\" and @reservedPath != \"\"]";
const wchar_t kAnchors[] = L"anchors/item[@src != '' and @relsrc != '' ]";
const wchar_t kForms[] = L"forms/item[@src != '' and @relsrc != '' ]";

// The byte order mark of UTF-8: browsers take the file's encoding from it
// before any declaration in the text, and read the style sheets the page
// links in that encoding too.
const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kHtmlEnd[] = "</html>";

// A written file's bytes up to its text: the byte order mark, the doctype
// and the html start tag.
std::string FileStart(const std::wstring& doctype, const std::wstring& startTag)
{
    std::string bytes(kByteOrderMark);
    AppendNarrow(bytes, doctype);
    if (startTag.empty()) bytes += "<html>";
    else AppendNarrow(bytes, startTag);
    return bytes;
}

// Puts a page file's bytes in place of `path`, whole or not at all; false,
// with errno set and `path` as it was, when that failed.
bool WritePageFile(const std::string& path, const std::string& bytes)
{
    shell::FileReplacement file(path);
    return file.File().IsValid() && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

} // namespace

CFrameContentSaveProcessor::CFrameContentSaveProcessor() : CXPathNodeProcessor(kFramesToWrite) {}

std::string CFrameContentSaveProcessor::FileBytes(const std::wstring& doctype, const std::wstring& startTag,
                                                  const std::wstring& text)
{
    std::string bytes = FileStart(doctype, startTag);
    AppendNarrow(bytes, text);
    bytes += kHtmlEnd;
    return bytes;
}

void CFrameContentSaveProcessor::Process(ComPtr<IXMLDOMNode> context)
{
    Prepare(std::move(context));
    Write();
}

void CFrameContentSaveProcessor::Prepare(ComPtr<IXMLDOMNode> context)
{
    prepared_.clear();
    const ComPtr<IXMLDOMNodeList> list = Select(context);
    if (!list) return;
    ComPtr<IXMLDOMNode> page;
    if (list->nextNode(page.put()) != S_OK || !page) return;
    ComPtr<IXMLDOMNode> node;
    while (list->nextNode(node.put()) == S_OK && node) {
        if (net::TransferCancelled()) return;
        prepared_.push_back(PrepareFrame(node));
    }
    if (!net::TransferCancelled()) prepared_.push_back(PrepareFrame(page));
}

void CFrameContentSaveProcessor::Write()
{
    for (const PreparedFile& file : prepared_) {
        if (net::TransferCancelled()) break;
        WriteFrame(file);
    }
    prepared_.clear();
}

void CFrameContentSaveProcessor::Fail(const std::wstring& path, std::string reason)
{
    failedPaths.push_back(path);
    failureReasons[path] = std::move(reason);
}

void CFrameContentSaveProcessor::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    WriteFrame(PrepareFrame(std::move(node)));
}

CFrameContentSaveProcessor::PreparedFile CFrameContentSaveProcessor::PrepareFrame(ComPtr<IXMLDOMNode> node)
{
    PreparedFile file;
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return file;
    file.frame = true;
    std::wstring src;
    NodeAttributes::Read(element.get(), L"src", src);
    NodeAttributes::Read(element.get(), L"reservedPath", file.reservedPath);
    ComPtr<IXMLDOMNode> item;
    element->selectSingleNode(L"./dochtml/item", item.put());
    auto itemElement = NodeAttributes::AsElement(item.get());
    std::string text;
    if (itemElement && FAILED(item->get_textUtf8(&text))) text.clear();

    if (text.empty()) {
        // Not read by the browser: the document's own bytes, unchanged.
        file.asServed = true;
        file.src = Narrow(src);
        return file;
    }
    std::wstring doctype, startTag;
    NodeAttributes::Read(itemElement.get(), L"doctype", doctype);
    NodeAttributes::Read(itemElement.get(), L"startTag", startTag);

    // Both replacers gather what the links lead to; the text is rewritten
    // once, when it is taken, straight into the file's bytes.
    CLinksReplacer links(std::move(text), file.reservedPath);
    links.Process(node);
    CSrcRelSrcToSrcReplacer targets(kAnchors, links, L"[aA]");
    targets.Process(node);
    targets.SetXPath(kForms);
    targets.SetTagPattern(L"[fF][oO][rR][mM]");
    targets.Process(node);
    file.bytes = FileStart(doctype, startTag);
    targets.TakeText(file.bytes);
    file.bytes += kHtmlEnd;
    return file;
}

void CFrameContentSaveProcessor::WriteFrame(const PreparedFile& file)
{
    if (!file.frame) return;
    const std::string path = Narrow(file.reservedPath);
    if (file.asServed) {
        if (!FetchReplacing(file.src, path)) return Fail(file.reservedPath, LastFetchError());
        writtenPaths.push_back(file.reservedPath);
        unchangedPaths.push_back(file.reservedPath);
        return;
    }
    if (!WritePageFile(path, file.bytes))
        return Fail(file.reservedPath, "cannot write " + path + ": " + std::strerror(errno));
    writtenPaths.push_back(file.reservedPath);
}
