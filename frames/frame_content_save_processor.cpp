#include "frames/frame_content_save_processor.h"

#include "platform/com/text.h"
#include "platform/shell/file_calls.h"
#include "saving/links_replacer.h"
#include "saving/src_relsrc_to_src_replacer.h"

namespace {

const wchar_t kFramesWithText[] =
    L"//frame[@src != \"\" and @reservedPath != \"\" and string(dochtml/item) != \"\"]";
const wchar_t kAnchors[] = L"anchors/item[@src != '' and @relsrc != '' ]";
const wchar_t kForms[] = L"forms/item[@src != '' and @relsrc != '' ]";

const char kByteOrderMark[] = "\xFF\xFE";

// Writes the four parts of a page file, each with its own call, as far as
// they go; false when any of them, or closing the file, failed.
bool WritePageFile(const std::string& path, const std::wstring& text)
{
    shell::FileHandle file = shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateAlways);
    if (!file.IsValid()) return false;
    const std::string parts[] = {std::string(kByteOrderMark, 2), ToUtf16LeBytes(L"<HTML>"),
                                 ToUtf16LeBytes(text), ToUtf16LeBytes(L"</HTML>")};
    bool complete = true;
    for (const std::string& part : parts)
        complete = shell::WriteFile(file, part.data(), part.size()) && complete;
    return file.Close() && complete;
}

} // namespace

CFrameContentSaveProcessor::CFrameContentSaveProcessor() : CXPathNodeProcessor(kFramesWithText) {}

std::string CFrameContentSaveProcessor::FileBytes(const std::wstring& text)
{
    return std::string(kByteOrderMark, 2) + ToUtf16LeBytes(L"<HTML>") + ToUtf16LeBytes(text) +
           ToUtf16LeBytes(L"</HTML>");
}

void CFrameContentSaveProcessor::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return;
    ComPtr<IXMLDOMNode> item;
    element->selectSingleNode(L"./dochtml/item", item.put());
    if (!item) return;
    std::wstring text;
    if (FAILED(item->get_text(&text))) return;
    std::wstring reservedPath;
    NodeAttributes::Read(element.get(), L"reservedPath", reservedPath);

    CLinksReplacer links(text, reservedPath);
    links.Process(node);
    text = links.GetText();

    CSrcRelSrcToSrcReplacer targets(kAnchors, text, L"[aA]");
    targets.Process(node);
    targets.SetXPath(kForms);
    targets.SetTagPattern(L"[fF][oO][rR][mM]");
    targets.Process(node);
    text = targets.GetText();

    if (!WritePageFile(Narrow(reservedPath), text)) failedPaths.push_back(reservedPath);
}
