/*
 * Builds a CXmlProvider for a named group in each test, changes it, and compares its serialized
 * text with a literal. Body strips the declaration and line breaks first, so the expected strings
 * show elements alone. The elements handed back are live: tests alter them after the call and look
 * for the effect in the provider's text.
 */
#include "analysis/xml_provider.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace {

using ZoXMLInfoExtractors::CXmlProvider;

// The provider's text without the declaration and line breaks.
std::string Body(CXmlProvider& provider)
{
    std::string xml = Narrow(provider.GetXml());
    const std::string declaration = "<?xml version='1.0'?>";
    // rfind from position 0 can match only at the very start. A mismatch is reported but does not
    // stop the erase below.
    EXPECT_EQ(xml.rfind(declaration, 0), 0u) << xml;
    xml.erase(0, declaration.size());
    std::erase(xml, '\n');
    return xml;
}

TEST(XmlProvider, NewProviderHoldsTheDeclarationAndAnEmptyGroup)
{
    CXmlProvider provider(L"images");
    EXPECT_EQ(Body(provider), "<images/>");
}

TEST(XmlProvider, NewElementAppendsOnlyWhenAsked)
{
    CXmlProvider provider(L"group");
    // Created but given no parent, so the element exists while the group's text stays empty.
    auto loose = provider.NewElement(L"loose", false);
    ASSERT_TRUE(loose);
    EXPECT_EQ(Body(provider), "<group/>");
    auto item = provider.NewElement(L"item", true);
    item->setAttribute(L"width", VARIANT(std::int32_t {12}));
    EXPECT_EQ(Body(provider), "<group><item width=\"12\"/></group>");
    // A name XML refuses (a browser's text node name) gives nothing.
    EXPECT_FALSE(provider.NewElement(L"#text", true));
    EXPECT_EQ(Body(provider), "<group><item width=\"12\"/></group>");
}

TEST(XmlProvider, ImportCopiesAnotherProvidersGroupAndSurvivesItsReset)
{
    CXmlProvider source(L"css");
    source.NewElement(L"item", true)->put_text(L"a { b: c }");
    CXmlProvider target(L"frame");
    target.NewElement(L"first", true);

    // GetXml's text includes the declaration, so the import takes a whole document and appends its
    // root, css, after first.
    auto copy = target.ImportXml(source.GetXml());
    ASSERT_TRUE(copy);
    std::wstring name;
    copy->get_nodeName(&name);
    EXPECT_EQ(name, L"css");
    EXPECT_EQ(Body(target), "<frame><first/><css><item>a { b: c }</item></css></frame>");

    source.ResetDocument();
    EXPECT_EQ(Body(source), "<css/>");
    EXPECT_EQ(Body(target), "<frame><first/><css><item>a { b: c }</item></css></frame>");
    // The returned copy is the one in the target's tree.
    copy->setAttribute(L"marked", VARIANT(L""));
    EXPECT_EQ(Body(target), "<frame><first/><css marked=\"\"><item>a { b: c }</item></css></frame>");
}

TEST(XmlProvider, ImportOfMalformedTextAppendsNothing)
{
    CXmlProvider target(L"frame");
    // The unclosed item makes the parse fail, and no partial css may remain in the frame.
    EXPECT_FALSE(target.ImportXml(L"<css><item></css>"));
    EXPECT_FALSE(target.ImportXml(L""));
    EXPECT_EQ(Body(target), "<frame/>");
}

TEST(XmlProvider, ResetEmptiesTheGroupAndHeldElementsStayUsable)
{
    CXmlProvider provider(L"scripts");
    auto item = provider.NewElement(L"item", true);
    // Taken before the reset, so it still refers to the old scripts element with item inside.
    auto group = provider.GetElement();
    provider.ResetDocument();
    EXPECT_EQ(Body(provider), "<scripts/>");
    // Elements of the old document are still valid objects.
    EXPECT_EQ(item->setAttribute(L"src", VARIANT(L"x")), S_OK);
    std::wstring xml;
    group->get_xml(&xml);
    EXPECT_EQ(xml, L"<scripts><item src=\"x\"/></scripts>");
}

} // namespace
