#include "platform/html/nesting_guard.h"

#include <gtest/gtest.h>

namespace {

TEST(BoundNesting, ClosesTheInnermostElementAtTheBound)
{
    struct Row {
        const char* input;
        std::size_t maxDepth;
        const char* expected;   // null: unchanged
    };
    const Row rows[] = {
        // Within the bound.
        {"<div><div><div>x</div></div></div>", 3, nullptr},
        // One over: the innermost open element is closed first.
        {"<div><p><span><b>x", 3, "<div><p><span></span><b>x"},
        {"<i><i><i><i><i>x", 3, "<i><i><i></i><i></i><i>x"},
        // Void elements, the document's own elements and end tags.
        {"<html><body><div><br><img src=a><hr/><div><div>", 3, nullptr},
        {"<b><i></i></b><b><i></i></b><b>", 2, nullptr},
        {"<div><span><b></DIV><div><div>x", 3, nullptr},
        // Quoted values, comments, declarations and raw text hold no tags.
        {"<div title=\"a>b<div>\" class='<i>'><!-- <div><div> --><!doctype x><div>", 2, nullptr},
        {"<div><script>if (a<b) { '<div><div><div>' }</script><div>", 2, nullptr},
        {"<div><TEXTAREA><div><div></textarea ><div>", 2, nullptr},
        {"<div><plaintext><div><div><div>", 1, nullptr},
        // Elements a new one of their name closes.
        {"<ul><li>1<li>2<li>3<li>4", 2, nullptr},
        {"<table><tr><td>1<td>2<tr><td>3", 3, nullptr},
        {"<a href=1>x<a href=2>y<a href=3>z", 1, nullptr},
        // Self-closing tags close in foreign content only.
        {"<svg><g/><g/><path/></svg><div>", 2, nullptr},
        {"<div/><div/><div/>", 2, "<div/><div/></div><div/>"},
        // A truncated tag at the end.
        {"<div><div", 1, "<div></div><div"},
        {"", 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(html::BoundNesting(row.input, row.maxDepth), row.expected ? row.expected : row.input);
    }
}

} // namespace
