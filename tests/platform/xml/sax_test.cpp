/*
 * Drives the SAX reader, the writer and the attribute list through their COM interfaces and
 * compares the results with literal expected text or with a source document. Two set-ups carry
 * most of the work: one joins a reader straight to a writer and checks what was written, the other
 * hangs a recording handler on the reader and checks the list of events. In both, handlers and
 * properties are set before parse is called, because the events arrive while parse runs. A
 * handler's return value goes back through the reader, which is how a test stops a parse midway.
 */
#include "platform/xml/sax_reader.h"

#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/base/text.h"
#include "platform/xml/mx_attributes.h"
#include "platform/xml/mx_writer.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Wires a reader to a writer the way a SAX filter without changes would,
// every handler role taken by the writer.
struct Pipe {
    // Both objects live as long as the Pipe, so a test can change the writer's properties or its
    // output after construction and before the parse.
    ComPtr<ISAXXMLReader> reader = CreateInstance<ISAXXMLReader>(CLSID_SAXXMLReader40);
    ComPtr<IMXWriter> writer = CreateInstance<IMXWriter>(CLSID_MXXMLWriter40);

    Pipe()
    {
        EXPECT_TRUE(reader);
        EXPECT_TRUE(writer);
        reader->putContentHandler(QueryInterfaceAs<ISAXContentHandler>(writer).get());
        reader->putDTDHandler(QueryInterfaceAs<ISAXDTDHandler>(writer).get());
        reader->putErrorHandler(QueryInterfaceAs<ISAXErrorHandler>(writer).get());
        // The lexical and declaration roles have no put method here; they are set by property
        // name, with the writer passed as an IUnknown inside a VARIANT. Without them, comments,
        // CDATA sections and the document type would not reach the writer.
        EXPECT_EQ(reader->putProperty(kSaxLexicalHandlerProperty,
                                      VARIANT(static_cast<IUnknown*>(writer.get()))),
                  S_OK);
        EXPECT_EQ(reader->putProperty(kSaxDeclarationHandlerProperty,
                                      VARIANT(static_cast<IUnknown*>(writer.get()))),
                  S_OK);
    }

    // Parses the text and returns what the writer holds afterwards. The output is read even when
    // the parse fails; a caller that cares about failure passes result, otherwise the HRESULT is
    // dropped.
    std::wstring Run(const std::wstring& text, HRESULT* result = nullptr)
    {
        HRESULT hr = reader->parse(VARIANT(text));
        if (result) *result = hr;
        VARIANT output;
        writer->get_output(&output);
        return output.bstrVal;
    }
};

// What the writer puts first when its properties are left alone. It names no encoding, and the
// newline after it belongs to the declaration.
constexpr const wchar_t* kDeclaration = L"<?xml version=\"1.0\" standalone=\"no\"?>\n";

// Each row is parsed and written once, and the text must match exactly, including the newline at
// the end. Inputs use single quotes and expected texts double quotes, so a match shows the text
// was written anew rather than copied.
TEST(SaxReaderAndWriter, PassEveryEventThrough)
{
    struct Row {
        const char* what;
        const wchar_t* input;
        const wchar_t* expected; // after the declaration
    };
    // Escaping depends on the place: in a double-quoted attribute &apos; comes back as a plain
    // apostrophe, while &#10; stays a reference, since a literal line break there would be read
    // back as a space. In the last row one ATTLIST with two attributes comes out as two, and the
    // default 'v' of k appears on the start tag although the input has <a/>.
    const Row rows[] = {
        {"attributes keep their order", L"<frame src='a' z='1' b='2'><item src='x'/></frame>",
         L"<frame src=\"a\" z=\"1\" b=\"2\"><item src=\"x\"/></frame>\n"},
        {"text and attribute values are escaped again",
         L"<a t='&quot;&lt;&amp;&apos;&#10;'>x &lt; y &amp;&amp; z &gt; w</a>",
         L"<a t=\"&quot;&lt;&amp;'&#10;\">x &lt; y &amp;&amp; z &gt; w</a>\n"},
        {"non-ASCII text", L"<a b='caf\u00e9'>\u65e5\u672c \U0001F600</a>",
         L"<a b=\"caf\u00e9\">\u65e5\u672c \U0001F600</a>\n"},
        {"comments, processing instructions and CDATA sections",
         L"<!--top--><a><?pi data?><![CDATA[<raw> & ]]><!-- in --></a>",
         L"<!--top--><a><?pi data?><![CDATA[<raw> & ]]><!-- in --></a>\n"},
        {"namespace declarations", L"<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1'><b/></p:a>",
         L"<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\"><b/></p:a>\n"},
        {"an encoding named in the declaration is ignored",
         L"<?xml version='1.0' encoding='UTF-16'?><a>\u00e9</a>", L"<a>\u00e9</a>\n"},
        {"internal entities are expanded",
         L"<!DOCTYPE a [<!ENTITY e 'one <b>two</b>'>]><a>&e;&e;</a>",
         L"<!DOCTYPE a [<!ENTITY e \"one <b>two</b>\">]><a>one <b>two</b>one <b>two</b></a>\n"},
        {"declarations of the document type",
         L"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ATTLIST a id ID #IMPLIED k CDATA 'v'>]><a/>",
         L"<!DOCTYPE a [<!ELEMENT a (#PCDATA | b)*><!ATTLIST a id ID #IMPLIED><!ATTLIST a k CDATA "
         L"\"v\">]><a k=\"v\"/>\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new pair for each row keeps the output and handler state of one row out of the next.
        Pipe pipe;
        // Starts as a failure, so S_OK can only have come from the parse.
        HRESULT hr = E_FAIL;
        EXPECT_EQ(pipe.Run(row.input, &hr), std::wstring(kDeclaration) + row.expected);
        EXPECT_EQ(hr, S_OK);
    }
}

// A document already in memory goes through as its text would, and the
// writer can build a document in place of a text: the page-info stages
// pass their trees on so, without a text between.
TEST(SaxReaderAndWriter, PassADocumentIntoADocument)
{
    // 307,200 characters, each two bytes long in UTF-8, so the size is well over what the short
    // inputs reach.
    const std::wstring longText(300 * 1024, L'\u00e9');
    const std::wstring inputs[] = {
        L"<frame src='a' z='1' b='2'><item src='x'/></frame>",
        L"<a t='&quot;&lt;&amp;&apos;&#10;'>x &lt; y &amp;&amp; z &gt; w</a>",
        L"<!--top--><a><?pi data?><![CDATA[<raw> & ]]><!-- in --></a>",
        L"<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1'><b/><p:c>t</p:c></p:a>",
        // Longer than one piece of text: it arrives in several, and is one
        // text node again.
        L"<a>" + longText + L"<b/></a>",
    };
    for (const std::wstring& input : inputs) {
        // Cut to 60 characters, or a failure on the long input would print the whole of it.
        SCOPED_TRACE(Narrow(input.substr(0, 60)));
        auto source = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        source->loadXML(input, &loaded);
        ASSERT_EQ(loaded, VARIANT_TRUE);
        Pipe pipe;
        auto target = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
        // The target must be in place before the parse, as the events are turned into nodes while
        // it runs.
        ASSERT_EQ(pipe.writer->put_output(VARIANT(static_cast<IUnknown*>(target.get()))), S_OK);
        EXPECT_EQ(pipe.reader->parse(VARIANT(static_cast<IUnknown*>(source.get()))), S_OK);
        std::wstring expected, got;
        source->get_xml(&expected);
        target->get_xml(&got);
        // Both sides are serialised by the same get_xml, so quoting style cannot cause a
        // difference and no expected text has to be written out.
        EXPECT_EQ(got, expected);
    }
    // The long input is run again because the comparison above cannot see a split: two text nodes
    // side by side serialise to the same text as one. Counting the text children of a tells them
    // apart.
    auto source = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    source->loadXML(inputs[4], &loaded);
    Pipe pipe;
    auto target = CreateInstance<IXMLDOMDocument2>(CLSID_DOMDocument);
    pipe.writer->put_output(VARIANT(static_cast<IUnknown*>(target.get())));
    pipe.reader->parse(VARIANT(static_cast<IUnknown*>(source.get())));
    ComPtr<IXMLDOMNodeList> texts;
    target->selectNodes(L"/a/text()", texts.put());
    std::int32_t count = 0;
    texts->get_length(&count);
    EXPECT_EQ(count, 1);
}

// Records every event as one line of text.
class Recorder final : public ComObject<ISAXContentHandler, ISAXDTDHandler, ISAXErrorHandler,
                                        ISAXLexicalHandler, ISAXDeclHandler> {
public:
    // Filled by Add in order of arrival, and compared as a whole through Joined.
    std::vector<std::wstring> events;
    // The start tag at which startElement fails (0: never).
    int failAtElement = 0;
    // The start tag at which startElement raises an exception (0: never).
    int throwAtElement = 0;
    // Line of the latest error, fatal error or warning, counted from 1; it stays 0 while none has
    // been reported.
    int lastLine = 0;

    HRESULT putDocumentLocator(ISAXLocator* l) override
    {
        locator = l;
        return S_OK;
    }
    HRESULT startDocument() override { return Add(L"startDocument"); }
    HRESULT endDocument() override { return Add(L"endDocument"); }
    HRESULT startPrefixMapping(const std::wstring& p, const std::wstring& u) override
    {
        return Add(L"startPrefix " + p + L"=" + u);
    }
    HRESULT endPrefixMapping(const std::wstring& p) override { return Add(L"endPrefix " + p); }
    // Writes the tag as {namespace}local qualified, followed by one bracket for each attribute
    // with its type and value. For example p:a='v' in the namespace urn:p becomes [{urn:p}a p:a
    // CDATA 'v'].
    HRESULT startElement(const std::wstring& u, const std::wstring& l, const std::wstring& q,
                         ISAXAttributes* a) override
    {
        std::wstring line = L"start {" + u + L"}" + l + L" " + q;
        int length = 0;
        a->getLength(&length);
        for (int i = 0; i < length; ++i) {
            std::wstring au, al, aq, type, value;
            a->getName(i, &au, &al, &aq);
            a->getType(i, &type);
            a->getValue(i, &value);
            line += L" [{" + au + L"}" + al + L" " + aq + L" " + type + L" '" + value + L"']";
        }
        // Recorded before the two checks below, so the tag at which the handler fails is still the
        // last line in events.
        Add(line);
        // Counted up before it is compared, so the first tag is 1 and a setting of 0 matches no
        // tag.
        ++elements;
        if (elements == throwAtElement) AtlThrow(E_OUTOFMEMORY);
        return elements == failAtElement ? E_ABORT_TEST : S_OK;
    }
    HRESULT endElement(const std::wstring& u, const std::wstring& l, const std::wstring& q) override
    {
        return Add(L"end {" + u + L"}" + l + L" " + q);
    }
    HRESULT characters(const std::wstring& t) override { return Add(L"text '" + t + L"'"); }
    HRESULT ignorableWhitespace(const std::wstring& t) override { return Add(L"space '" + t + L"'"); }
    HRESULT processingInstruction(const std::wstring& t, const std::wstring& d) override
    {
        return Add(L"pi " + t + L" '" + d + L"'");
    }
    HRESULT skippedEntity(const std::wstring& n) override { return Add(L"skipped " + n); }
    HRESULT notationDecl(const std::wstring& n, const std::wstring& p, const std::wstring& s) override
    {
        return Add(L"notation " + n + L" '" + p + L"' '" + s + L"'");
    }
    HRESULT unparsedEntityDecl(const std::wstring& n, const std::wstring& p, const std::wstring& s,
                               const std::wstring& nn) override
    {
        return Add(L"unparsed " + n + L" '" + p + L"' '" + s + L"' " + nn);
    }
    // The message and the code are left out of the record, so the tests do not depend on the
    // parser's wording. Returning S_OK through Problem means the recorder itself does not ask for
    // the parse to stop.
    HRESULT error(ISAXLocator* l, const std::wstring&, HRESULT) override { return Problem(l, L"error"); }
    HRESULT fatalError(ISAXLocator* l, const std::wstring&, HRESULT) override
    {
        return Problem(l, L"fatalError");
    }
    HRESULT ignorableWarning(ISAXLocator* l, const std::wstring&, HRESULT) override
    {
        return Problem(l, L"warning");
    }
    HRESULT startDTD(const std::wstring& n, const std::wstring& p, const std::wstring& s) override
    {
        return Add(L"startDTD " + n + L" '" + p + L"' '" + s + L"'");
    }
    HRESULT endDTD() override { return Add(L"endDTD"); }
    HRESULT startEntity(const std::wstring& n) override { return Add(L"startEntity " + n); }
    HRESULT endEntity(const std::wstring& n) override { return Add(L"endEntity " + n); }
    HRESULT startCDATA() override { return Add(L"startCDATA"); }
    HRESULT endCDATA() override { return Add(L"endCDATA"); }
    HRESULT comment(const std::wstring& t) override { return Add(L"comment '" + t + L"'"); }
    HRESULT elementDecl(const std::wstring& n, const std::wstring& m) override
    {
        return Add(L"element " + n + L" " + m);
    }
    HRESULT attributeDecl(const std::wstring& e, const std::wstring& a, const std::wstring& t,
                          const std::wstring& d, const std::wstring& v) override
    {
        return Add(L"attribute " + e + L" " + a + L" " + t + L" '" + d + L"' '" + v + L"'");
    }
    HRESULT internalEntityDecl(const std::wstring& n, const std::wstring& v) override
    {
        return Add(L"entity " + n + L" '" + v + L"'");
    }
    HRESULT externalEntityDecl(const std::wstring& n, const std::wstring& p, const std::wstring& s) override
    {
        return Add(L"externalEntity " + n + L" '" + p + L"' '" + s + L"'");
    }

    // A code of the test's own choosing: when parse returns it, the value came from the handler
    // and not from the reader's SAX_E_PARSEERROR.
    static constexpr HRESULT E_ABORT_TEST = MakeHResult(0x80004004);

private:
    // Being private, it keeps tests from placing a Recorder on the stack or deleting one directly.
    // It lives by its reference count, made with MakeCom and held in a ComPtr.
    ~Recorder() override = default;

    // Returns S_OK so that handlers can pass the result straight on and let the parse continue.
    HRESULT Add(std::wstring line)
    {
        events.push_back(std::move(line));
        return S_OK;
    }
    // The position is read at once, while the reader stands at the problem. The locator must not
    // be null.
    HRESULT Problem(ISAXLocator* l, const wchar_t* kind)
    {
        l->getLineNumber(&lastLine);
        return Add(kind);
    }

    ComPtr<ISAXLocator> locator;
    // Not reset by startDocument: the count runs over the recorder's whole life, so a test that
    // uses failAtElement or throwAtElement attaches a new recorder first.
    int elements = 0;
};

// Puts a new recorder into all five roles of the reader and returns it. Calling it again on the
// same reader replaces the former recorder in every role, and when the result is assigned over the
// old pointer, the new handlers are already set before the old one is let go.
ComPtr<Recorder> Attach(ISAXXMLReader* reader)
{
    ComPtr<Recorder> recorder = MakeCom<Recorder>();
    reader->putContentHandler(recorder.get());
    reader->putDTDHandler(recorder.get());
    reader->putErrorHandler(recorder.get());
    // The recorder is handed over by its content interface, so the reader has to find the lexical
    // interface from that pointer.
    reader->putProperty(kSaxLexicalHandlerProperty, VARIANT(static_cast<ISAXContentHandler*>(recorder.get())));
    reader->putProperty(kSaxDeclarationHandlerProperty,
                        VARIANT(static_cast<ISAXContentHandler*>(recorder.get())));
    return recorder;
}

// Ends each event with a newline, the last one too, so one string comparison checks content, order
// and number. Text that itself holds a newline shows up as an extra line break.
std::wstring Joined(const std::vector<std::wstring>& events)
{
    std::wstring all;
    for (const auto& e : events) all += e + L"\n";
    return all;
}

TEST(SaxReader, ReportsEventsWithNamesTypesAndScopes)
{
    auto reader = CreateInstance<ISAXXMLReader>(CLSID_SAXXMLReader40);
    auto recorder = Attach(reader.get());
    const std::wstring text =
        L"<!DOCTYPE r [<!NOTATION gif SYSTEM 'image/gif'><!ENTITY pic SYSTEM 'p.gif' NDATA gif>"
        L"<!ATTLIST r id ID #REQUIRED><!ENTITY % pe 'x'>]>"
        L"<r id='i1' xmlns:p='urn:p'><p:c p:a='v' b=''>t &amp; &#x75;&lt;v<![CDATA[c]]></p:c><?go now?><!--n--></r>";
    EXPECT_EQ(reader->parse(VARIANT(text)), S_OK);
    // The scope of a prefix encloses its element: startPrefix comes before the start tag and
    // endPrefix after the end tag, and xmlns:p is not listed among the attributes. The type ID is
    // known from the ATTLIST, while the undeclared attributes are CDATA. A parameter entity is
    // marked by % before its name.
    EXPECT_EQ(Joined(recorder->events),
              L"startDocument\n"
              L"startDTD r '' ''\n"
              L"notation gif '' 'image/gif'\n"
              L"unparsed pic '' 'p.gif' gif\n"
              L"attribute r id ID '#REQUIRED' ''\n"
              L"entity %pe 'x'\n"
              L"endDTD\n"
              L"startPrefix p=urn:p\n"
              L"start {}r r [{}id id ID 'i1']\n"
              L"start {urn:p}c p:c [{urn:p}a p:a CDATA 'v'] [{}b b CDATA '']\n"
              // A run of text comes whole, whatever references it holds.
              L"text 't & u<v'\n"
              L"startCDATA\ntext 'c'\nendCDATA\n"
              L"end {urn:p}c p:c\n"
              L"pi go 'now'\n"
              L"comment 'n'\n"
              L"end {}r r\n"
              L"endPrefix p\n"
              L"endDocument\n");
}

TEST(SaxReader, NeverLoadsExternalEntities)
{
    testing_support::TempDir dir;
    // The marker word stands in the file and not in the inputs, so finding it among the events
    // would mean the file's content had come in.
    testing_support::WriteFileBytes(dir.Path() / "secret.txt", "SECRET");
    const std::wstring uri = Widen("file://" + (dir.Path() / "secret.txt").string());
    struct Row {
        const char* what;
        std::wstring text;
        HRESULT result;
    };
    const Row rows[] = {
        // With an external subset named, an unknown entity is only skipped.
        {"general entity", L"<!DOCTYPE a SYSTEM 'none.dtd' [<!ENTITY x SYSTEM '" + uri + L"'>]><a>&x;</a>", S_OK},
        // Without one, every declaration is at hand and the reference is an error.
        {"entity in a closed document type", L"<!DOCTYPE a [<!ENTITY x SYSTEM '" + uri + L"'>]><a>&x;</a>",
         SAX_E_PARSEERROR},
        {"parameter entity", L"<!DOCTYPE a SYSTEM 'none.dtd' [<!ENTITY % p SYSTEM '" + uri + L"'>%p;]><a/>",
         S_OK},
        {"parameter entity in a closed document type",
         L"<!DOCTYPE a [<!ENTITY % p SYSTEM '" + uri + L"'>%p;]><a/>", SAX_E_PARSEERROR},
        {"external subset", L"<!DOCTYPE a SYSTEM '" + uri + L"'><a/>", S_OK},
    };
    // The marker must be absent whether the parse succeeds or fails; the result alone would not
    // show what had been reported before an error.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto reader = CreateInstance<ISAXXMLReader>(CLSID_SAXXMLReader40);
        auto recorder = Attach(reader.get());
        EXPECT_EQ(reader->parse(VARIANT(row.text)), row.result);
        EXPECT_EQ(Joined(recorder->events).find(L"SECRET"), std::wstring::npos);
    }
    // On the writing side the skipped entity has to come out as the reference it was, so that the
    // output does not silently lose it.
    Pipe pipe;
    const std::wstring output =
        pipe.Run(L"<!DOCTYPE a SYSTEM 'none.dtd' [<!ENTITY x SYSTEM '" + uri + L"'>]><a>&x;</a>");
    EXPECT_NE(output.find(L"<a>&x;</a>"), std::wstring::npos) << Narrow(output);
}

TEST(SaxReader, ReportsParseErrorsAndStopsWhereAHandlerFails)
{
    auto reader = CreateInstance<ISAXXMLReader>(CLSID_SAXXMLReader40);
    auto recorder = Attach(reader.get());
    EXPECT_EQ(reader->parse(VARIANT(L"<a>\n<b>\n</a>")), SAX_E_PARSEERROR);
    // Events up to the error arrive; the document still ends.
    EXPECT_EQ(Joined(recorder->events),
              L"startDocument\nstart {}a a\ntext '\n'\nstart {}b b\ntext '\n'\nfatalError\nendDocument\n");
    EXPECT_EQ(recorder->lastLine, 3);

    recorder = Attach(reader.get());
    // With empty text the parse fails before the document begins, so neither startDocument nor
    // endDocument is sent.
    EXPECT_EQ(reader->parse(VARIANT(L"")), SAX_E_PARSEERROR);
    EXPECT_EQ(Joined(recorder->events), L"fatalError\n");

    recorder = Attach(reader.get());
    // a is the first start tag and b the second, so the parse breaks off at b and c is not seen.
    // Unlike a syntax error, a failing handler brings neither fatalError nor endDocument, and its
    // own code is what parse returns.
    recorder->failAtElement = 2;
    EXPECT_EQ(reader->parse(VARIANT(L"<a><b/><c/></a>")), Recorder::E_ABORT_TEST);
    EXPECT_EQ(Joined(recorder->events), L"startDocument\nstart {}a a\nstart {}b b\n");

    // An exception raised by a handler leaves the parse, which stops there.
    recorder = Attach(reader.get());
    recorder->throwAtElement = 2;
    EXPECT_THROW(reader->parse(VARIANT(L"<a><b/><c/></a>")), CAtlException);
    EXPECT_EQ(Joined(recorder->events), L"startDocument\nstart {}a a\nstart {}b b\n");
    // The same reader must work again after an exception has passed through it.
    recorder = Attach(reader.get());
    EXPECT_EQ(reader->parse(VARIANT(L"<a/>")), S_OK);

    // A VARIANT must hold a source the reader can read; a number is refused, as is a property name
    // it does not know.
    EXPECT_EQ(reader->parse(VARIANT(std::int32_t(3))), E_INVALIDARG);
    EXPECT_EQ(reader->putProperty(L"http://xml.org/sax/properties/unknown", VARIANT()), E_INVALIDARG);
}

TEST(MxWriter, WritesTheDeclarationItsPropertiesAsk)
{
    struct Row {
        VARIANT_BOOL standalone;
        VARIANT_BOOL omit;
        const wchar_t* expected;
    };
    // Leaving out the declaration removes its newline as well, so the third text starts directly
    // with the element.
    const Row rows[] = {
        {VARIANT_FALSE, VARIANT_FALSE, L"<?xml version=\"1.0\" standalone=\"no\"?>\n<a/>\n"},
        {VARIANT_TRUE, VARIANT_FALSE, L"<?xml version=\"1.0\" standalone=\"yes\"?>\n<a/>\n"},
        {VARIANT_FALSE, VARIANT_TRUE, L"<a/>\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.expected));
        Pipe pipe;
        // Both properties are set before the run, since the declaration is the first thing
        // written.
        pipe.writer->put_standalone(row.standalone);
        pipe.writer->put_omitXMLDeclaration(row.omit);
        EXPECT_EQ(pipe.Run(L"<a/>"), row.expected);
    }

    // A new output starts empty; only strings are offered as output.
    Pipe pipe;
    // Leaves text in the writer, so that the empty output checked next is the work of put_output
    // with an empty VARIANT.
    pipe.Run(L"<a/>");
    EXPECT_EQ(pipe.writer->put_output(VARIANT()), S_OK);
    VARIANT output;
    pipe.writer->get_output(&output);
    EXPECT_EQ(output.bstrVal, L"");
    EXPECT_EQ(pipe.writer->put_output(VARIANT(std::int32_t(1))), E_INVALIDARG);
    // After the refused number the writer still writes to a string, and the earlier <a/> is gone
    // from it.
    EXPECT_EQ(pipe.Run(L"<b>x</b>"), std::wstring(kDeclaration) + L"<b>x</b>\n");
}

TEST(MxAttributes, BuildsAndReadsAList)
{
    auto list = CreateInstance<IMXAttributes>(CLSID_SAXAttributes40);
    ASSERT_TRUE(list);
    // A second interface of the same object: list changes it and read sees the change at once.
    auto read = QueryInterfaceAs<ISAXAttributes>(list);
    ASSERT_TRUE(read);
    list->addAttribute(L"", L"src", L"src", L"CDATA", L"a.gif");
    list->addAttribute(L"urn:p", L"x", L"p:x", L"CDATA", L"1");
    list->addAttribute(L"", L"alt", L"alt", L"CDATA", L"");

    // Captures read by reference, so after read is pointed at the copy further down, the same
    // lambda prints the copy.
    auto dump = [&] {
        std::wstring all;
        int length = 0;
        read->getLength(&length);
        for (int i = 0; i < length; ++i) {
            std::wstring q, v;
            read->getQName(i, &q);
            read->getValue(i, &v);
            all += q + L"=" + v + L";";
        }
        return all;
    };
    EXPECT_EQ(dump(), L"src=a.gif;p:x=1;alt=;");

    // Starts at a value no lookup here can give, so both the 1 for a hit and the -1 for a miss
    // must have been written by the call.
    int index = 7;
    EXPECT_EQ(read->getIndexFromName(L"urn:p", L"x", &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(read->getIndexFromQName(L"none", &index), E_INVALIDARG);
    EXPECT_EQ(index, -1);
    std::wstring value;
    EXPECT_EQ(read->getValueFromQName(L"p:x", &value), S_OK);
    EXPECT_EQ(value, L"1");
    // Three attributes give the indexes 0 to 2; 3 and -1 are the nearest values outside.
    EXPECT_EQ(read->getValue(3, &value), E_INVALIDARG);
    EXPECT_EQ(read->getValue(-1, &value), E_INVALIDARG);

    EXPECT_EQ(list->setValue(0, L"b.gif"), S_OK);
    // Removing index 1 moves alt from 2 to 1. The refused index 5 leaves the list as it is.
    EXPECT_EQ(list->removeAttribute(1), S_OK);
    EXPECT_EQ(list->removeAttribute(5), E_INVALIDARG);
    EXPECT_EQ(dump(), L"src=b.gif;alt=;");

    auto copy = xml::NewSaxAttributeList();
    EXPECT_EQ(copy->setAttributes(read.get()), S_OK);
    // Appends src a second time: this path does not merge duplicates, hence three entries in the
    // last dump. The refused index 9 adds nothing.
    EXPECT_EQ(copy->addAttributeFromIndex(read.get(), 0), S_OK);
    EXPECT_EQ(copy->addAttributeFromIndex(read.get(), 9), E_INVALIDARG);
    // The source is emptied before the copy is read, which shows that the copy holds its own names
    // and values.
    list->clear();
    EXPECT_EQ(dump(), L"");
    read = QueryInterfaceAs<ISAXAttributes>(copy);
    EXPECT_EQ(dump(), L"src=b.gif;alt=;src=b.gif;");
}

} // namespace
