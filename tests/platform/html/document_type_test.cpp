/*
 * Checks how a frame's answer is judged from two inputs, the declared type and the first bytes of
 * the body. One table drives IsHtmlAnswer row by row, from answers where both agree to ones where
 * the bytes overrule the type or no type is given. A last check covers MediaTypeOf, which reduces
 * a header value to its bare type.
 */
#include "platform/html/document_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DocumentType, AFrameIsHtmlByItsTypeAndItsBytes)
{
    struct Row {
        const char* what;
        const char* type;
        // A plain literal converts up to its first zero byte, so the WebP row passes its length,
        // 16, to keep the bytes after the size.
        std::string head;
        bool html;
    };
    const Row rows[] = {
        {"a page", "text/html; charset=utf-8", "<!DOCTYPE html><p>", true},
        {"XHTML", "Application/XHTML+XML", "<?xml version='1.0'?><html>", true},
        {"no type, as old servers send pages", "", "<html><body>", true},
        {"a type that says nothing", "application/octet-stream", "<p>text", true},
        {"a PDF", "application/pdf", "%PDF-1.4\n", false},
        {"a picture", "image/png", "\x89PNG\r\n\x1A\n", false},
        {"plain text is shown as text", "text/plain", "<b>not markup</b>", false},
        {"XML is shown as XML", "text/xml", "<a/>", false},
        // The bytes say otherwise.
        {"a PDF served as a page", "text/html", "%PDF-1.7\n", false},
        {"a GIF without a type", "", "GIF89a\x01\0", false},
        {"a ZIP that says nothing", "application/octet-stream", std::string("PK\3\4", 4), false},
        {"a WebP", "", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), false},
        // A page may begin as short patterns do: only long ones override a type that says HTML.
        {"a page beginning BM", "text/html", "BMW <b>cars</b>", true},
        {"a page beginning ID3", "text/html", "ID3 tags explained", true},
        {"BM without a type is a bitmap", "", "BM\x36\0\0\0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(html::IsHtmlAnswer(row.type, row.head), row.html);
    }
    // Blanks around the type, its upper case and its parameters are dropped.
    EXPECT_EQ(html::MediaTypeOf(" Text/HTML ; charset=x"), "text/html");
}

} // namespace
