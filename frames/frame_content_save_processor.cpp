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

// The byte order mark of UTF-8: browsers take the file's encoding from it
// before any declaration in the text, and read the style sheets the page
// links in that encoding too.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Writes a page file's bytes, replacing the file; false when creating,
// writing or closing it failed.
bool WritePageFile(const std::string& path, const std::string& bytes)
{
    shell::FileHandle file = shell::CreateFileForWriting(path, shell::CreateDisposition::kCreateAlways);
    if (!file.IsValid()) return false;
    const bool written = shell::WriteFile(file, bytes.data(), bytes.size());
    return file.Close() && written;
}

} // namespace

CFrameContentSaveProcessor::CFrameContentSaveProcessor() : CXPathNodeProcessor(kFramesWithText) {}

std::string CFrameContentSaveProcessor::FileBytes(const std::wstring& doctype, const std::wstring& startTag,
                                                  const std::wstring& text)
{
    std::string bytes(kByteOrderMark);
    bytes += Narrow(doctype);
    bytes += startTag.empty() ? "<html>" : Narrow(startTag);
    bytes += Narrow(text);
    bytes += "</html>";
    return bytes;
}

void CFrameContentSaveProcessor::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    auto element = NodeAttributes::AsElement(node.get());
    if (!element) return;
    ComPtr<IXMLDOMNode> item;
    element->selectSingleNode(L"./dochtml/item", item.put());
    auto itemElement = NodeAttributes::AsElement(item.get());
    if (!itemElement) return;
    std::wstring text;
    if (FAILED(item->get_text(&text))) return;
    std::wstring reservedPath, doctype, startTag;
    NodeAttributes::Read(element.get(), L"reservedPath", reservedPath);
    NodeAttributes::Read(itemElement.get(), L"doctype", doctype);
    NodeAttributes::Read(itemElement.get(), L"startTag", startTag);

    // Both replacers gather what the links lead to; the text is rewritten
    // once, when it is taken.
    CLinksReplacer links(text, reservedPath);
    links.Process(node);
    CSrcRelSrcToSrcReplacer targets(kAnchors, links, L"[aA]");
    targets.Process(node);
    targets.SetXPath(kForms);
    targets.SetTagPattern(L"[fF][oO][rR][mM]");
    targets.Process(node);
    text = targets.GetText();

    if (!WritePageFile(Narrow(reservedPath), FileBytes(doctype, startTag, text)))
        failedPaths.push_back(reservedPath);
}
