#include "saving/saved_sheet_rewriter.h"

#include "platform/base/text.h"
#include "platform/html/charset.h"
#include "platform/shell/file_calls.h"
#include "saving/css_rewriter.h"
#include "saving/fetch.h"

#include <cstdio>

namespace {

// The saved items links may lead to, in the order their copies are
// preferred for an address saved twice (by the two savers): what a sheet
// names is most often an image.
const wchar_t* const kSavedItems[] = {L"//resources/item", L"//images/item", L"//cssimports/item",
                                      L"//css/item", L"//objects/*/item", L"//scripts/item"};

// A byte-order mark or an @charset rule stands within the first bytes.
constexpr std::size_t kDeclarationBytes = 1024;

std::string FileHead(const std::string& path)
{
    shell::FileHandle file = shell::OpenFileForReading(path);
    std::string head(kDeclarationBytes, '\0');
    std::size_t read = 0;
    if (!file.IsValid() || !shell::ReadFile(file, head.data(), head.size(), read)) return {};
    head.resize(read);
    return head;
}

// The first bytes served for `url`, for a sheet whose copy is not written
// yet.
std::string ServedHead(const std::string& url)
{
    CResourceStream stream(url);
    std::string head(kDeclarationBytes, '\0');
    std::size_t filled = 0;
    while (stream.IsOpen() && filled < head.size()) {
        std::size_t read = 0;
        if (!stream.Read(head.data() + filled, head.size() - filled, read) || read == 0) break;
        filled += read;
    }
    head.resize(filled);
    return head;
}

// `text` beginning with an @charset rule that names `encoding`: its own
// rule's label replaced, or a rule put in front.
std::wstring WithCharsetRule(const std::wstring& text, const std::string& encoding)
{
    const std::wstring rule = L"@charset \"";
    const std::wstring label = Widen(encoding);
    if (text.compare(0, rule.size(), rule) == 0) {
        const std::size_t close = text.find(L"\";", rule.size());
        if (close != std::wstring::npos) return rule + label + text.substr(close);
    }
    return rule + label + L"\";" + text;
}

// A character the sheet's encoding cannot hold, as a CSS escape.
std::string CssEscape(wchar_t c)
{
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\%x ", static_cast<unsigned>(c));
    return escape;
}

} // namespace

CSavedSheetRewriter::CSavedSheetRewriter(std::wstring expression) : CXPathNodeProcessor(std::move(expression)) {}

void CSavedSheetRewriter::Process(ComPtr<IXMLDOMNode> context)
{
    if (!context) return;
    // What the saved copies are is gathered only for sheets to write, and
    // let go once they are written.
    struct Forget {
        CLinkTargets& targets;
        ~Forget() { targets = CLinkTargets(); }
    } forget {targets_};
    const ComPtr<IXMLDOMNodeList> sheets = Select(context);
    std::int32_t count = 0;
    if (sheets) sheets->get_length(&count);
    for (const wchar_t* group : kSavedItems) {
        if (count == 0) break;
        ComPtr<IXMLDOMNodeList> items;
        context->selectNodes(std::wstring(group) + L"[@src != '' and @savedPath != '']", items.put());
        ComPtr<IXMLDOMNode> node;
        while (items && items->nextNode(node.put()) == S_OK && node) {
            const auto item = NodeAttributes::AsElement(node.get());
            std::wstring src, path;
            NodeAttributes::Read(item.get(), L"src", src);
            NodeAttributes::Read(item.get(), L"savedPath", path);
            targets_.AddLocalCopy(src, path);
        }
    }
    CXPathNodeProcessor::Process(context);
    // Reserved files no item of the expression led to get the bytes served.
    while (!reserved_.empty()) {
        const auto [path, url] = *reserved_.begin();
        reserved_.erase(reserved_.begin());
        WriteServed(path, url);
    }
}

void CSavedSheetRewriter::ProcessNode(ComPtr<IXMLDOMNode> node)
{
    const auto item = NodeAttributes::AsElement(node.get());
    std::wstring savedPath;
    if (!NodeAttributes::ReadNonEmpty(item.get(), L"savedPath", savedPath) || !done_.insert(savedPath).second) return;
    const std::string path = Narrow(savedPath);
    // A reserved file waits for its bytes: the rewritten text, or else the
    // bytes served.
    std::string served;
    if (const auto reservation = reserved_.find(path); reservation != reserved_.end()) {
        served = reservation->second;
        reserved_.erase(reservation);
    }
    if (!WriteBack(node, item.get(), savedPath, served) && !served.empty()) WriteServed(path, served);
}

void CSavedSheetRewriter::WriteServed(const std::string& path, const std::string& url)
{
    if (!FillReservation(url, path)) unwritten_.push_back({path, url, LastFetchError()});
}

bool CSavedSheetRewriter::WriteBack(const ComPtr<IXMLDOMNode>& node, IXMLDOMElement* item,
                                    const std::wstring& savedPath, const std::string& served)
{
    std::wstring text, charset, src, base;
    // Without the text the browser read, or its encoding, there is nothing
    // to write back: the copy keeps the bytes served.
    if (FAILED(node->get_text(&text)) || text.empty()) return false;
    if (!NodeAttributes::ReadNonEmpty(item, L"charset", charset)) return false;
    NodeAttributes::Read(item, L"src", src);
    NodeAttributes::Read(item, L"base", base);
    targets_.SetDocument(src, base, savedPath);

    bool changed = false;
    const std::wstring rewritten = RewriteCssText(text, html::CssText::StyleSheet, targets_, &changed);
    const std::string path = Narrow(savedPath);
    const std::string encoding = Narrow(charset);
    const std::string head = served.empty() ? FileHead(path) : ServedHead(served);
    const std::string mark = html::EncodingFromBom(head);
    const bool declared = mark.empty() ? html::EncodingFromCharsetRule(head) == encoding : mark == encoding;
    // Text in ASCII reads the same in whatever the reader falls back on; a
    // UTF-16 sheet reads at all only by its mark.
    const bool utf16 = encoding == "UTF-16LE" || encoding == "UTF-16BE";
    const bool declare = !declared && (!IsAllAscii(rewritten) || utf16);
    if (!changed && !declare) return false;

    const std::string bytes = SheetBytes(rewritten, encoding, !mark.empty(), declare);
    // The copy takes the served one's place (or its empty reservation's)
    // only when written whole.
    shell::FileReplacement copy(path);
    copy.ReplacesOwnCopy();
    if (!bytes.empty() && copy.Write(bytes.data(), bytes.size()) && copy.Commit()) return true;
    failedPaths_.push_back(savedPath);
    return false;
}

std::string CSavedSheetRewriter::SheetBytes(const std::wstring& text, const std::string& encoding, bool hadMark,
                                            bool declare)
{
    std::string mark;
    if (encoding == "UTF-16LE") mark = "\xFF\xFE";
    else if (encoding == "UTF-16BE") mark = "\xFE\xFF";
    else if (encoding == "UTF-8" && (hadMark || declare)) mark = "\xEF\xBB\xBF";
    const bool byRule = declare && mark.empty();
    std::string bytes;
    if (!html::EncodeText(byRule ? WithCharsetRule(text, encoding) : text, encoding, bytes, CssEscape)) return {};
    return mark + bytes;
}
