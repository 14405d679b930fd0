// The HTML cutting step: what a page keeps, what it loses, and the bounds that keep any page
// quick to lay out.
#include <gtest/gtest.h>

#include "util/safe_html.h"

namespace {

using norvak::util::cutToSafeHtml;
using norvak::util::declaredCharset;
using norvak::util::resolveWebUrl;

// The base page for every cut. A relative src resolves against its directory, a root-relative one
// against its host and port, and a protocol-relative one takes its http scheme, as the image cases
// show.
constexpr const char* kPage = "http://10.1.2.3:8006/norvakclient02/top.htm";
constexpr std::string_view kBreak = "\xE2\x80\x8B";  // zero-width space

// Each row gives input markup and the exact output. Event handlers and style attributes vanish,
// and kept attribute values are lower-cased and quoted. Script and style content is dropped whole,
// whatever its case. Stray closing tags are dropped, and misnested or unclosed tags are closed
// innermost first. An out-of-range font size is removed, while a td width is clamped to 4096. A
// tag cut off inside an attribute value yields nothing.
TEST(SafeHtml, KeepsAllowedMarkupAndDropsTheRest) {
    struct Case {
        const char* html;
        const char* safe;
    } cases[] = {
        {"<b>Hi</b> <i>there</i>", "<b>Hi</b> <i>there</i>"},
        {"<p onclick=\"x()\" align=CENTER style=\"background:url(file:///etc)\">a</p>",
         "<p align=\"center\">a</p>"},
        {"<script>alert(1)</script>ok<style>p{}</style>", "ok"},
        {"<SCRIPT>x</ScRiPt>ok", "ok"},
        {"<!-- c --><html><body><div>t</div></body></html>", "<div>t</div>"},
        {"<iframe src=x>inner</iframe><form><input></form>z", "z"},
        {"a < b & c > d &amp; &#20013;", "a &lt; b &amp; c &gt; d &amp; &#20013;"},
        {"<b><i>x</b>y", "<b><i>x</i></b>y"},
        {"</td></b>text", "text"},
        {"<ul><li>1<li>2</ul>", "<ul><li>1</li><li>2</li></ul>"},
        {"<font color=\"#ff0000\" size=9999999>r</font>", "<font color=\"#ff0000\">r</font>"},
        {"<td width=99999>c", "<td width=\"4096\">c</td>"},
        {"<b>unclosed", "<b>unclosed</b>"},
        {"<a href=\"x", ""},
    };
    // The input markup is attached to each failure, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(cutToSafeHtml(c.html, kPage).html, c.safe) << c.html;
}

// Only absolute http or https targets survive. A rejected href leaves a bare <a> with its text,
// but a rejected or missing src removes the whole img element. This includes a host carrying user
// info.
TEST(SafeHtml, LinksAndImagesAreAbsoluteWebAddressesOnly) {
    struct Case {
        const char* html;
        const char* safe;
    } cases[] = {
        {"<a href=\"https://example.org/a?b=1&amp;c=2\">l</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=2\">l</a>"},
        {"<a href=\"javascript:alert(1)\">l</a>", "<a>l</a>"},
        {"<a href=\"file:///etc/passwd\">l</a>", "<a>l</a>"},
        {"<img src=\"file:///dev/zero\">", ""},
        {"<img src=\"qrc:/images/logo.png\">", ""},
        {"<img src=\"data:image/png;base64,AAAA\">", ""},
        {"<img src=\"C:\\boot.ini\">", ""},
        {"<img src=\"http://user@evil/x.png\">", ""},
        {"<img src=/dev/zero>", "<img src=\"http://10.1.2.3:8006/dev/zero\">"},
        {"<img src=\"logo.png\" width=80>",
         "<img src=\"http://10.1.2.3:8006/norvakclient02/logo.png\" width=\"80\">"},
        {"<img src=\"//cdn.example/x.gif\">", "<img src=\"http://cdn.example/x.gif\">"},
        {"<img>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cutToSafeHtml(c.html, kPage).html, c.safe) << c.html;

    // Duplicate sources are listed once in images, in first-seen order: the two a.png tags give
    // one entry, followed by b.png resolved against the host root.
    auto page = cutToSafeHtml("<img src=a.png><img src=a.png><img src=/b.png>", kPage);
    EXPECT_EQ(page.images, (std::vector<std::string>{"http://10.1.2.3:8006/norvakclient02/a.png",
                                                     "http://10.1.2.3:8006/b.png"}));
    // A page that is not a web page resolves nothing relative.
    EXPECT_EQ(resolveWebUrl("file:///home/x.htm", "y.png"), "");
    EXPECT_EQ(resolveWebUrl("qrc:/x.htm", "/y.png"), "");
}

// Four hostile inputs, each checked against default SafeHtmlLimits: deep nesting, many images,
// many flat cells, and text beyond the byte budget.
TEST(SafeHtml, HostilePagesStayBounded) {
    std::string nested;
    // 20000 levels of table, tr and td, all opened and none closed.
    for (int i = 0; i < 20000; ++i) nested += "<table><tr><td>";
    nested += "deep";
    norvak::util::SafeHtmlLimits limits;
    auto page = cutToSafeHtml(nested, kPage, limits);
    EXPECT_NE(page.html.find("deep"), std::string::npos);
    // A rough depth walk: '<' followed by '/' closes a level and any other '<' opens one. Ending
    // at zero means every kept open tag got its close, and the peak must stay within maxDepth
    // while the innermost text still appears.
    int depth = 0, deepest = 0;
    for (std::size_t i = 0; i + 1 < page.html.size(); ++i) {
        if (page.html[i] != '<') continue;
        depth += page.html[i + 1] == '/' ? -1 : 1;
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_LE(deepest, static_cast<int>(limits.maxDepth));

    std::string images;
    for (int i = 0; i < 100; ++i) images += "<img src=/i" + std::to_string(i) + ".png>";
    // 100 distinct images give exactly maxImages entries, so the list is cut at the limit rather
    // than emptied.
    EXPECT_EQ(cutToSafeHtml(images, kPage).images.size(), limits.maxImages);

    std::string cells;
    for (int i = 0; i < 50000; ++i) cells += "<td>x</td>";
    auto flat = cutToSafeHtml(cells, kPage);
    // Each kept element writes at most an open and a close tag, so the count of '<' is bounded by
    // twice maxElements.
    EXPECT_LE(static_cast<std::size_t>(std::count(flat.html.begin(), flat.html.end(), '<')),
              2 * limits.maxElements);

    // Plain text twice the budget. The inserted break characters are stripped before measuring,
    // and exactly maxTextBytes of the original text must remain.
    std::string text(2 * limits.maxTextBytes, 'a');
    std::string kept = cutToSafeHtml(text, kPage).html;
    for (std::size_t at = kept.find(kBreak); at != std::string::npos; at = kept.find(kBreak))
        kept.erase(at, kBreak.size());
    EXPECT_EQ(kept.size(), limits.maxTextBytes);
    // The same text inside an unclosed script produces no output at all, not a cut-down version.
    EXPECT_EQ(cutToSafeHtml("<script>" + text, kPage).html, "");
}

// Tables cost the text view most: two levels and a few hundred rows and cells are what a
// banner or notice page needs; the content of anything beyond joins the cell around it.
TEST(SafeHtml, TablesAreCutToTwoLevelsAndAFewHundredCells) {
    // In the expected outputs, content of a table beyond the second level stays in the enclosing
    // cell, with each dropped cell boundary becoming one space, as in 'b c d e'. A bare td outside
    // any table counts as a level.
    struct Case {
        const char* label;
        const char* html;
        const char* safe;
    } cases[] = {
        {"three levels",
         "<table><tr><td>a<table><tr><td>b<table><tr><td>c</td><td>d</td></tr></table>e</td></tr>"
         "</table>f</td></tr></table>g",
         "<table><tr><td>a<table><tr><td>b c d e</td></tr></table>f</td></tr></table>g"},
        {"cells outside a table make a level", "<td>a<table><tr><td>b<table><tr><td>c",
         "<td>a<table><tr><td>b c</td></tr></table></td>"},
        {"tables straight inside tables", "<table><table><table><tr><td>x",
         "<table><table> x</table></table>"},
        {"two levels stay",
         "<table><tr><td><table><tr><th>1</th><td>2</td></tr></table></td></tr></table>",
         "<table><tr><td><table><tr><th>1</th><td>2</td></tr></table></td></tr></table>"},
    };
    for (const auto& c : cases) EXPECT_EQ(cutToSafeHtml(c.html, kPage).html, c.safe) << c.label;

    const norvak::util::SafeHtmlLimits limits;
    std::string rows = "<table>";
    for (int i = 0; i < 1000; ++i) rows += "<tr><td>q</td><td>s</td></tr>";
    const std::string safe = cutToSafeHtml(rows, kPage).html;
    // Counts occurrences by restarting one character past each hit.
    auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = safe.find(what); at != std::string::npos;
             at = safe.find(what, at + 1))
            ++n;
        return n;
    };
    // The kept tr and td opens together equal maxTableParts exactly. All 1000 q's remain, and only
    // one table is closed.
    EXPECT_EQ(count("<tr>") + count("<td>"), limits.maxTableParts);
    EXPECT_EQ(count("q"), 1000u);  // every cell's text, the later ones in the last cell
    EXPECT_EQ(count("</table>"), 1u);
}

// A zero-width space is inserted once a run of unbroken text reaches 64 bytes. A space resets the
// run, but a tag does not: 60 bytes before <b> plus 4 inside make 64.
TEST(SafeHtml, LongRunsOfTextGetABreakOpportunity) {
    auto times = [](std::string_view unit, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += unit;
        return text;
    };
    const std::string brk(kBreak);
    struct Case {
        std::string html;
        std::string safe;
    } cases[] = {
        {times("a", 200),
         times("a", 64) + brk + times("a", 64) + brk + times("a", 64) + brk + times("a", 8)},
        {times("a", 60) + " " + times("a", 60), times("a", 60) + " " + times("a", 60)},
        {times("a", 60) + "<b>" + times("a", 10) + "</b>",
         times("a", 60) + "<b>" + times("a", 4) + brk + times("a", 6) + "</b>"},
        // At a character's start, never inside one or inside a character reference.
        {times("中", 30), times("中", 22) + brk + times("中", 8)},
        {times("&amp;", 20), times("&amp;", 13) + brk + times("&amp;", 7)},
    };
    // The break falls at the first character start at or after 64 bytes. Twenty-one three-byte 中
    // reach only 63 bytes, so the break follows the 22nd at 66. Twelve &amp; make 60 bytes, so the
    // break follows the 13th at 65.
    for (const auto& c : cases) EXPECT_EQ(cutToSafeHtml(c.html, kPage).html, c.safe) << c.html;
}

// A charset in the header wins over the page. A meta charset or http-equiv content is used only
// when the header names none, and the result is lower-cased. A value holding path-like text or
// '//' gives an empty result, but the slash of a self-closing meta is not taken as part of the
// name.
TEST(SafeHtml, DeclaredCharset) {
    struct Case {
        const char* header;
        const char* page;
        const char* charset;
    } cases[] = {
        {"text/html; charset=UTF-8", "<meta charset=gb2312>", "utf-8"},
        {"text/html",
         "<head><META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">",
         "gb2312"},
        {"", "<meta charset='big5'>", "big5"},
        {"text/html", "<p>no declaration</p>", ""},
        {"text/html; charset=\"../../x\"", "", ""},
        {"text/html; charset=utf-8//TRANSLIT", "", ""},
        {"", "<meta charset=utf-8/>", "utf-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(declaredCharset(c.header, c.page), c.charset) << c.page;
    // A meta after 5000 bytes of padding is not found, so only the start of the page is searched.
    std::string late(5000, ' ');
    late += "<meta charset=big5>";
    EXPECT_EQ(declaredCharset("", late), "");
}

}  // namespace
