#include "frames/frame_content_save_processor.h"

#include "platform/com/text.h"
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

const char kByteOrderMark[] = "\xFF\xFE";

// Writes the four parts of a page file, each with its own call, into a
// replacement of `path`; false, with errno set and `path` as it was, when
// any of them or putting the file in place failed.
bool WritePageFile(const std::string& path, const std::wstring& text)
{
    shell::ReplacementFile file(path);
    if (!file.IsValid()) return false;
    const std::string parts[] = {std::string(kByteOrderMark, 2), ToUtf16LeBytes(L"<HTML>"),
                                 ToUtf16LeBytes(text), ToUtf16LeBytes(L"</HTML>")};
    for (const std::string& part : parts)
        if (!file.Write(part.data(), part.size())) break;
    return file.Commit();
}

} // namespace

CFrameContentSaveProcessor::CFrameContentSaveProcessor() : CXPathNodeProcessor(kFramesToWrite) {}

std::string CFrameContentSaveProcessor::FileBytes(const std::wstring& text)
{
    return std::string(kByteOrderMark, 2) + ToUtf16LeBytes(L"<HTML>") + ToUtf16LeBytes(text) +
           ToUtf16LeBytes(L"</HTML>");
}

void CFrameContentSaveProcessor::Fail(const std::wstring& path, std::string reason)
{
    failedPaths.push_back(path);
    failureReasons[path] = std::move(reason);
}

void CFrameContentSaveProcessor::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return;
    std::wstring src, reservedPath;
    NodeAttributes::Read(element.get(), L"src", src);
    NodeAttributes::Read(element.get(), L"reservedPath", reservedPath);
    ComPtr<IXMLDOMNode> item;
    element->selectSingleNode(L"./dochtml/item", item.put());
    std::wstring text;
    if (item && FAILED(item->get_text(&text))) text.clear();

    if (text.empty()) {
        // Not read by the browser: the document's own bytes, unchanged.
        if (!FetchReplacing(Narrow(src), Narrow(reservedPath))) return Fail(reservedPath, LastFetchError());
        writtenPaths.push_back(reservedPath);
        unchangedPaths.push_back(reservedPath);
        return;
    }

    CLinksReplacer links(text, reservedPath);
    links.Process(node);
    text = links.GetText();

    CSrcRelSrcToSrcReplacer targets(kAnchors, text, L"[aA]");
    targets.Process(node);
    targets.SetXPath(kForms);
    targets.SetTagPattern(L"[fF][oO][rR][mM]");
    targets.Process(node);
    text = targets.GetText();

    if (!WritePageFile(Narrow(reservedPath), text))
        return Fail(reservedPath, "cannot write " + Narrow(reservedPath) + ": " + std::strerror(errno));
    writtenPaths.push_back(reservedPath);
}
